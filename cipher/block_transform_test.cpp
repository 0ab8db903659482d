#include "cipher/block_transform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "cipher/block_kernel.h"
#include "cipher/block_transform_testing.h"
#include "cipher/keystream_table.h"
#include "cipher/keystream_testing.h"
#include "cipher/literal_oracle_testing.h"

namespace {

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Lines as text files hold them: words of every byte value but white space
// with one space between them, CR LF line ends, now and then an indent of
// up to 40 blanks and tabs or a blank line.
std::string randomLines(std::mt19937& random) {
  std::string text;
  for (std::size_t lines = 1 + random() % 12; lines > 0; --lines) {
    for (std::size_t n = random() % 3 == 0 ? random() % 41 : 0; n > 0; --n) {
      text += random() % 4 == 0 ? '\t' : ' ';
    }
    for (std::size_t words = random() % 14; words > 0; --words) {
      for (std::size_t n = 1 + random() % 9; n > 0; --n) {
        unsigned char c;
        do {
          c = static_cast<unsigned char>(random() & 0xFF);
        } while (isWhiteSpaceByte(c));
        text += static_cast<char>(c);
      }
      if (words > 1) text += ' ';
    }
    text += random() % 8 == 0 ? "\r\n\r\n" : "\r\n";
  }
  return text;
}

TEST(BlockKernelList, PortableFirstAndTheFastestIsTheLastRunnable) {
  const std::vector<const BlockKernelEntry*> kernels = compiledBlockKernels();
  ASSERT_FALSE(kernels.empty());
  EXPECT_STREQ(kernels.front()->name, "portable");
  EXPECT_STREQ(kernels.front()->features, "");
  EXPECT_TRUE(processorRunsKernel(*kernels.front()));
  const BlockKernelEntry* lastRunnable = nullptr;
  for (const BlockKernelEntry* kernel : kernels) {
    if (processorRunsKernel(*kernel)) lastRunnable = kernel;
  }
  EXPECT_EQ(&fastestBlockKernel(), lastRunnable);
}

TEST(BlockKernelList, ACapKeepsTheChoiceToTheKernelsUpToIt) {
  const BlockKernelEntry* runnableUpToHere = nullptr;
  for (const BlockKernelEntry* cap : compiledBlockKernels()) {
    if (processorRunsKernel(*cap)) runnableUpToHere = cap;
    EXPECT_EQ(&fastestRunnableKernelUpTo(cap), runnableUpToHere) << "capped at " << cap->name;
  }
  EXPECT_EQ(&fastestRunnableKernelUpTo(nullptr), runnableUpToHere);
  // Once the process has chosen, the choice stays as it is.
  const BlockKernelEntry& chosen = fastestBlockKernel();
  EXPECT_FALSE(capBlockKernels("portable"));
  EXPECT_FALSE(capBlockKernels("made-up"));
  EXPECT_EQ(&fastestBlockKernel(), &chosen);
  EXPECT_STREQ(kernelNameOf(startBlockTransform(keystreamFor(7, 2))), chosen.name);
}

TEST(BlockKernelList, FeatureChecksKnowOnlyRealNames) {
  for (const BlockKernelEntry* kernel : compiledBlockKernels()) {
    EXPECT_TRUE(kernelFeaturesKnown(*kernel)) << kernel->name << ": " << kernel->features;
  }
  const BlockKernelEntry unknown = {"made-up", "popcnt,warp-drive", nullptr};
  EXPECT_FALSE(kernelFeaturesKnown(unknown));
  EXPECT_FALSE(processorRunsKernel(unknown));
  const BlockKernelEntry empty = {"empty-name", "popcnt,", nullptr};
  EXPECT_FALSE(kernelFeaturesKnown(empty));
  // The feature table of this processor family, which a kernel that needs
  // a run-time check names.
#if VALDRIN_X86_KERNELS
  const BlockKernelEntry known = {"known", "ssse3,popcnt", nullptr};
  EXPECT_TRUE(kernelFeaturesKnown(known));
#elif VALDRIN_NEON_KERNEL
  const BlockKernelEntry known = {"known", "asimd", nullptr};
  EXPECT_TRUE(kernelFeaturesKnown(known));
  EXPECT_TRUE(processorRunsKernel(known));
#endif
}

TEST(BlockTransform, StartsWhereTheKeystreamStandsWithTheFastestKernel) {
  for (int span = 0; span <= 9; ++span) {
    Keystream keystream = keystreamFor(200, span);
    for (int i = 0; i < 37 * span; ++i) transformChar(keystream, 0);
    const BlockTransform transform = startBlockTransform(keystream);
    EXPECT_TRUE(sameKeystream(keystreamOf(transform), keystream)) << "span " << span;
    EXPECT_STREQ(kernelNameOf(transform), fastestBlockKernel().name);
  }
}

TEST(BlockTransform, EndingGivesTheSpaceOfAnOpenWordOnce) {
  BlockTransform transform = startBlockTransform(keystreamFor(0, 1));
  const unsigned char in[2 + kBlockInputSlack] = {'a', 'b'};
  unsigned char out[2 + kBlockOutputSlack];
  ASSERT_EQ(transformBlock(transform, in, 2, out).written, 2u);
  unsigned char end[1] = {'z'};
  ASSERT_EQ(endBlockTransform(transform, end), 1u);
  EXPECT_EQ(end[0], ' ');
  end[0] = 'z';
  EXPECT_EQ(endBlockTransform(transform, end), 0u);
  EXPECT_EQ(end[0], 'z');
}

TEST(BlockTransformDeathTest, StatesNoStepReachesEndTheProcess) {
  Keystream descendingFromMinusOne = keystreamFor(40, 3);
  descendingFromMinusOne.offset = -1;
  EXPECT_DEATH(startBlockTransform(descendingFromMinusOne), "");
  Keystream spanTooLarge = keystreamFor(40, 3);
  spanTooLarge.span = 10;
  EXPECT_DEATH(startBlockTransform(spanTooLarge), "");
}

// Every kernel compiled in, each by its name; one that this processor
// cannot run is reported skipped.
class EveryKernel : public ::testing::TestWithParam<const BlockKernelEntry*> {
 protected:
  void SetUp() override {
    if (!processorRunsKernel(kernel())) {
      GTEST_SKIP() << "kernel " << kernel().name << " needs " << kernel().features
                   << ", which this processor does not have";
    }
  }
  const BlockKernelEntry& kernel() const { return *GetParam(); }
};

// Under span 1 a key byte of 0 gives the key bytes 0, 0, 1, 1 over and
// over, so that 'x' comes out as x, x, y, y and 'c' as c, c, b, b.
TEST_P(EveryKernel, KnownAnswersAtEveryBlockSize) {
  struct Case {
    std::string text;
    int keyByte;
    std::string output;
    bool producedSeparator;
  } cases[] = {
      {" \t\nab  cd\r\n\v\fef\ngh", 0, "ab be ef fi ", false},
      {"", 0, "", false},
      {" \n\r\t\v\f ", 0, "", false},
      // Long words fill whole chunks of every kernel, and the second one
      // goes on from the key bytes where the first one ended.
      {std::string(40, 'x') + "  \n" + std::string(30, 'x'), 0,
       repeated("xxyy", 10) + " " + repeated("xxyy", 7) + "xx ", false},
      {std::string(130, 'c') + "\n", 0, repeated("ccbb", 32) + "cc ", false},
      {"a", 'a' ^ ' ', "  ", true},
      {"a", 'a' ^ '\n', "\n ", true},
      {"a", 'a' ^ '\r', "\r ", true},
      // Byte 26 ends a file read in Windows text mode: a separator on
      // every platform.
      {"a", 'a' ^ 26, "\x1a ", true},
      // The zero byte reads back as itself.
      {"a", 'a', std::string(1, '\0') + " ", false},
      // A separator made far into a long word is still seen.
      {std::string(102, 'x') + "\x08", 0, repeated("xxyy", 25) + "xx\t ", true},
      // And one made early in a block of 64 bytes or more, the only one of
      // its block: tab from a backspace, and byte 26.
      {std::string(30, 'x') + "\x08" + std::string(69, 'x'), 0,
       repeated("xxyy", 7) + "xx\ty" + repeated("xxyy", 17) + " ", true},
      {std::string(40, 'x') + "\x1a" + std::string(59, 'x'), 0,
       repeated("xxyy", 10) + "\x1axyy" + repeated("xxyy", 14) + " ", true},
  };
  for (const Case& c : cases) {
    for (std::size_t blockSize = 1; blockSize <= c.text.size() + 1; ++blockSize) {
      // Only the key byte 0 keeps its key bytes to 0, 0, 1, 1; for the
      // other cases the word is one character.
      const BlockRun run = runBlocks(kernel(), c.text, keystreamFor(c.keyByte, 1), blockSize);
      ASSERT_EQ(run.output, c.output) << "blocks of " << blockSize;
      ASSERT_EQ(run.producedSeparator, c.producedSeparator) << "blocks of " << blockSize;
    }
  }
}

TEST_P(EveryKernel, MatchesTheLiteralLoopBlockByBlock) {
  std::mt19937 random(2024);
  for (int trial = 0; trial < 3000; ++trial) {
    const int span = trial % 10;
    const int keyByte = static_cast<int>(random() & 0xFF);
    // Every block size from a single byte to a few chunks of the widest
    // kernel, and now and then the size that the program reads.
    const std::size_t blockSize =
        trial % 50 == 49 ? 128 * 1024 : 1 + static_cast<std::size_t>(trial % 200);
    const std::string text =
        trial % 3 == 2 ? randomLines(random) : randomSpacedWords(random, 3 * blockSize + 200);
    // Whatever the slack of the input holds makes no difference.
    const auto slackByte = static_cast<unsigned char>(random() % 3 == 0 ? random() : ' ');
    Keystream start = keystreamFor(keyByte, span);
    for (auto skip = random() % 300; skip > 0; --skip) transformChar(start, 0);

    const OracleRun literal = literalOracleRun(text, start);
    const BlockRun run = runBlocks(kernel(), text, start, blockSize, slackByte);
    const std::string where = "trial " + std::to_string(trial) + ", span " + std::to_string(span) +
                              ", blocks of " + std::to_string(blockSize);
    ASSERT_EQ(run.output, literal.output) << where;
    ASSERT_TRUE(sameKeystream(run.keystream, literal.keystream)) << where;
    ASSERT_EQ(run.producedSeparator, literal.producedSeparator) << where;
    ASSERT_TRUE(run.steps == literalBlockSteps(text, start, blockSize)) << where;
  }
}

// `steps` runs of 64 bytes of random word characters with a single random
// white-space byte at every seventh lane (6, 13, ..., 62), which ends a
// word; and in each run, for every lane of `dropAt`, white space in that
// lane and the one before it (lane 63 of the run before for lane 0, and
// the text's start for the first), so that the white space of those lanes
// follows white space and is dropped. With `dropAt` empty every run has
// white space and none of it is dropped.
std::string stepsDropping(std::mt19937& random, std::size_t steps,
                          const std::vector<std::size_t>& dropAt) {
  constexpr char kWhite[] = {' ', '\t', '\n', '\v', '\f', '\r'};
  bool white[64] = {};
  for (std::size_t lane = 6; lane < 64; lane += 7) white[lane] = true;
  for (std::size_t lane : dropAt) {
    white[lane] = true;
    white[(lane + 63) % 64] = true;
  }
  std::string text;
  for (std::size_t i = 0; i < 64 * steps; ++i) {
    if (white[i % 64]) {
      text += kWhite[random() % 6];
      continue;
    }
    unsigned char c;
    do {
      c = static_cast<unsigned char>(random() & 0xFF);
    } while (isWhiteSpaceByte(c));
    text += static_cast<char>(c);
  }
  return text;
}

// Texts that drop white space in none of the kernels' steps of 64 bytes,
// and in every one: one, two or more drops, at every lane and at the ends
// of the halves and quarters of a step, which the kernels take out in
// different ways. In blocks that are whole steps, so that the steps fall
// where the text puts the drops, and in blocks of other sizes besides.
TEST_P(EveryKernel, DropsWhiteSpaceInEveryStepOrInNone) {
  std::vector<std::vector<std::size_t>> dropSets = {
      {},       {0, 1},    {15, 16},        {31, 32},        {0, 63},  {31, 33},
      {47, 48}, {1, 2, 3}, {0, 16, 32, 48}, {5, 20, 40, 60}, {62, 63}, {30, 31, 32}};
  for (std::size_t lane = 0; lane < 64; ++lane) dropSets.push_back({lane});
  std::vector<std::size_t> everyLane;
  for (std::size_t lane = 0; lane < 64; ++lane) everyLane.push_back(lane);
  dropSets.push_back(everyLane);
  std::mt19937 random(64);
  for (const std::vector<std::size_t>& dropAt : dropSets) {
    const std::size_t blockSizes[] = {64, 128, 192, 128 * 1024, 1 + random() % 200};
    for (const std::size_t blockSize : blockSizes) {
      const std::string text = stepsDropping(random, 6, dropAt);
      const Keystream start =
          keystreamFor(static_cast<int>(random() & 0xFF), static_cast<int>(random() % 10));
      const OracleRun literal = literalOracleRun(text, start);
      const BlockRun run = runBlocks(kernel(), text, start, blockSize);
      std::string where = "blocks of " + std::to_string(blockSize) + ", drops at";
      for (std::size_t lane : dropAt) where += " " + std::to_string(lane);
      ASSERT_EQ(run.output, literal.output) << where;
      ASSERT_TRUE(sameKeystream(run.keystream, literal.keystream)) << where;
      ASSERT_EQ(run.producedSeparator, literal.producedSeparator) << where;
      ASSERT_TRUE(run.steps == literalBlockSteps(text, start, blockSize)) << where;
    }
  }
}

// Blocks of whole steps of 64 bytes, each block dropping white space in
// every step (D), in none (N), or one word with no white space at all (W),
// in patterns of one, two and three blocks of a kind: a kernel that takes
// its form for a block from the one before it takes each form on each
// kind of text, and turns from one to the other at every change.
TEST_P(EveryKernel, HoldsWhenBlocksTurnBetweenDroppingAndNot) {
  const std::string patterns[] = {"DNDNDNDN", "DDNNDDNN", "DDDNNNDN", "NDNDND",
                                  "NNNDDDN",  "DWDWNW",   "WWDDWWN"};
  std::mt19937 random(30);
  for (const std::string& pattern : patterns) {
    for (const std::size_t stepsPerBlock : {1u, 2u, 17u}) {
      std::string text;
      for (char kind : pattern) {
        if (kind == 'W') {
          text += std::string(64 * stepsPerBlock, static_cast<char>('A' + random() % 26));
          continue;
        }
        const std::vector<std::size_t> dropAt =
            kind == 'D' ? std::vector<std::size_t>{random() % 64} : std::vector<std::size_t>{};
        text += stepsDropping(random, stepsPerBlock, dropAt);
      }
      const std::size_t blockSize = 64 * stepsPerBlock;
      const Keystream start =
          keystreamFor(static_cast<int>(random() & 0xFF), static_cast<int>(random() % 10));
      const OracleRun literal = literalOracleRun(text, start);
      const BlockRun run = runBlocks(kernel(), text, start, blockSize);
      const std::string where = pattern + ", blocks of " + std::to_string(blockSize);
      ASSERT_EQ(run.output, literal.output) << where;
      ASSERT_TRUE(sameKeystream(run.keystream, literal.keystream)) << where;
      ASSERT_EQ(run.producedSeparator, literal.producedSeparator) << where;
      ASSERT_TRUE(run.steps == literalBlockSteps(text, start, blockSize)) << where;
    }
  }
}

// The AVX2 and AVX-512 kernels take their branch-free form for a block
// after one in which more than one in 16 of its steps dropped white space,
// which the carry tells: blocks of 32 steps of 64 bytes of which 0, 2 (one
// in 16, not more), 3 and 32 drop, in an order that turns the form both
// ways, held to the literal loop block by block as they go.
TEST(FormChoosingKernels, TakeTheirFormFromHowOftenTheLastBlockDropped) {
  struct Block {
    std::size_t droppingSteps;
    bool dropsOftenAfter;
  } blocks[] = {{32, true}, {0, false}, {3, true}, {2, false}, {32, true}, {2, false}, {0, false}};
  std::mt19937 random(16);
  std::string text;
  for (const Block& block : blocks) {
    for (std::size_t step = 0; step < 32; ++step) {
      text += stepsDropping(random, 1,
                            step < block.droppingSteps ? std::vector<std::size_t>{random() % 64}
                                                       : std::vector<std::size_t>{});
    }
  }
  const Keystream start = keystreamFor(99, 7);
  const std::vector<BlockStep> literal = literalBlockSteps(text, start, 64 * 32);
  const KeystreamTable table = makeKeystreamTable(start);
  KernelKeys keys;
  keys.bytes = table.keyBytes.data();
  keys.cycle = table.cycle;
  std::size_t kernelsRun = 0;
  for (const BlockKernelEntry* kernel : compiledBlockKernels()) {
    const std::string name = kernel->name;
    if (name != "avx2" && name != "avx512") continue;
    if (!processorRunsKernel(*kernel)) {
      std::printf("kernel %s passed over: it needs %s\n", kernel->name, kernel->features);
      continue;
    }
    ++kernelsRun;
    BlockCarry carry;
    std::vector<unsigned char> in(64 * 32 + kBlockInputSlack);
    std::vector<unsigned char> out(64 * 32 + kBlockOutputSlack);
    for (std::size_t i = 0; i < literal.size(); ++i) {
      std::copy(text.begin() + static_cast<std::ptrdiff_t>(64 * 32 * i),
                text.begin() + static_cast<std::ptrdiff_t>(64 * 32 * (i + 1)), in.begin());
      const BlockResult block = kernel->transform(keys, carry, in.data(), 64 * 32, out.data());
      const std::string where = name + ", block " + std::to_string(i);
      EXPECT_EQ(carry.dropsOften, blocks[i].dropsOftenAfter) << where;
      ASSERT_EQ(block.written, literal[i].written) << where;
      ASSERT_EQ(carry.inWord, literal[i].inWord) << where;
      ASSERT_TRUE(sameKeystream(keystreamAt(table, carry.position), literal[i].keystream)) << where;
    }
  }
  if (kernelsRun == 0) GTEST_SKIP() << "no kernel that chooses its form runs here";
}

// Texts whose characters are chosen from the key bytes that they will meet,
// so that no result is a separator but, in about half of them, the one
// planted at a random word character: the flag must tell them apart
// wherever in a block or a step of a kernel that one result falls.
TEST_P(EveryKernel, TellsWhetherAnyResultIsASeparator) {
  constexpr unsigned char kSeparators[] = {' ', '\t', '\n', '\v', '\f', '\r', 26};
  std::mt19937 random(77);
  for (int trial = 0; trial < 1500; ++trial) {
    const int span = trial % 10;
    const std::size_t blockSize = 1 + random() % 200;
    std::string text = trial % 2 == 0 ? randomLines(random) : randomSpacedWords(random, 300);
    const Keystream start = keystreamFor(static_cast<int>(random() & 0xFF), span);
    std::size_t wordCharacters = 0;
    for (char c : text) wordCharacters += isWhiteSpaceByte(static_cast<unsigned char>(c)) ? 0 : 1;
    const std::size_t plantedAt = random() % 2 == 0 ? random() % (wordCharacters + 1) : ~0u;
    bool planted = false;
    Keystream keystream = start;
    std::size_t index = 0;
    for (char& c : text) {
      if (isWhiteSpaceByte(static_cast<unsigned char>(c))) continue;
      const std::uint8_t key = keystream.keyByte;
      unsigned char result = 0;
      bool found = false;
      if (index++ == plantedAt) {
        // A separator whose character is no white space, if there is one.
        for (std::size_t tries = 0; tries < 64 && !found; ++tries) {
          result = kSeparators[random() % 7];
          found = !isWhiteSpaceByte(static_cast<unsigned char>(result ^ key));
        }
        planted = found;
      }
      while (!found) {
        result = static_cast<unsigned char>(random() & 0xFF);
        found = !isWhiteSpaceByte(result) && result != 26 &&
                !isWhiteSpaceByte(static_cast<unsigned char>(result ^ key));
      }
      c = static_cast<char>(result ^ key);
      transformChar(keystream, 0);
    }
    const OracleRun literal = literalOracleRun(text, start);
    const BlockRun run = runBlocks(kernel(), text, start, blockSize);
    const std::string where = "trial " + std::to_string(trial) + ", blocks of " +
                              std::to_string(blockSize) + (planted ? ", planted" : "");
    ASSERT_EQ(literal.producedSeparator, planted) << where;
    ASSERT_EQ(run.producedSeparator, planted) << where;
    ASSERT_EQ(run.output, literal.output) << where;
  }
}

std::string kernelName(const ::testing::TestParamInfo<const BlockKernelEntry*>& kernel) {
  return kernel.param->name;
}

INSTANTIATE_TEST_SUITE_P(Compiled, EveryKernel, ::testing::ValuesIn(compiledBlockKernels()),
                         kernelName);

}  // namespace
