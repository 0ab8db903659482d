#include "app/word_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <istream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "app/result_file_platform.h"
#include "cipher/block_transform_testing.h"
#include "cipher/keystream_testing.h"
#include "cipher/literal_oracle_testing.h"

namespace {

std::string run(const std::string& text, Keystream& keystream, WordLoopResult* result = nullptr) {
  std::istringstream input(text);
  std::ostringstream output;
  const WordLoopResult r = transformWords(input, output, keystream);
  if (result) *result = r;
  return output.str();
}

TEST(WordLoop, WritesEachWordFollowedByOneSpace) {
  // Key byte 0 under span 1 stays 0, 0, 1, 1, 0, 0, 1, 1, ...
  Keystream keystream = keystreamFor(0, 1);
  EXPECT_EQ(run(" \t\nab  cd\r\n\v\fef\ngh", keystream), "ab be ef fi ");
}

TEST(WordLoop, NoWordsGiveNothing) {
  for (const char* text : {"", " ", "\n\n\t \r\v\f"}) {
    Keystream keystream = keystreamFor(3, 3);
    EXPECT_EQ(run(text, keystream), "") << '"' << text << '"';
    EXPECT_EQ(keystream.keyByte, 3);
  }
}

TEST(WordLoop, TellsWhichSeparatorsTheOutputHolds) {
  // Under span 1 the key bytes run k, k, k + 1, k + 1.
  struct Case {
    const char* text;
    int keyByte;
    bool white;
    bool byte26;
  } cases[] = {
      {"abc", 0, false, false},
      {"ab cd", 'a' ^ 1, false, false},
      {"a", 'a' ^ ' ', true, false},
      {"a", 'a' ^ '\n', true, false},
      {"a", 'a' ^ '\r', true, false},
      {"a", 'a' ^ 26, false, true},
      // Byte 26 beside the spaces that follow the words, none of them
      // transformed.
      {"ab cd", 'a' ^ 26, false, true},
      {"a b c d e", 'a' ^ 26, false, true},
      // A space, then byte 26: "[" ^ 65 is 26.
      {"a[", 'a' ^ ' ', true, true},
      {"a [", 'a' ^ ' ', true, true},
      // The zero byte reads back as itself.
      {"a", 'a', false, false},
  };
  for (const Case& c : cases) {
    Keystream keystream = keystreamFor(c.keyByte, 1);
    WordLoopResult result;
    run(c.text, keystream, &result);
    EXPECT_EQ(result.producedWhiteSpace, c.white) << c.text << " with " << c.keyByte;
    EXPECT_EQ(result.producedByte26, c.byte26) << c.text << " with " << c.keyByte;
  }
}

TEST(WordLoop, StreamingGivesTheBytesOfTheLiteralLoop) {
  std::mt19937 random(2024);
  for (int trial = 0; trial < 3000; ++trial) {
    const int span = trial % 10;
    const int keyByte = static_cast<int>(random() & 0xFF);
    // Blocks from a single byte to a few times the scan width, so that
    // block ends fall inside words and inside runs of white space.
    const std::size_t blockSize = random() % 4 == 0 ? 1 + random() % 8 : 1 + random() % 300;
    const std::string text = randomSpacedWords(random, 3 * blockSize + 200);

    const OracleRun expected = literalOracleRun(text, keystreamFor(keyByte, span));
    Keystream keystream = keystreamFor(keyByte, span);
    std::istringstream input(text);
    std::ostringstream output;
    std::uint64_t lastReport = 0;
    const WordLoopResult result =
        transformWords(input, output, keystream, blockSize, [&](std::uint64_t consumed) {
          EXPECT_GT(consumed, lastReport);
          EXPECT_LE(consumed - lastReport, blockSize);
          lastReport = consumed;
        });
    ASSERT_EQ(output.str(), expected.output)
        << "trial " << trial << ", span " << span << ", key byte " << keyByte << ", blocks of "
        << blockSize;
    ASSERT_TRUE(sameKeystream(keystream, expected.keystream)) << "trial " << trial;
    ASSERT_EQ(result.producedWhiteSpace, expected.producedWhiteSpace) << "trial " << trial;
    ASSERT_EQ(result.producedByte26, expected.producedByte26) << "trial " << trial;
    ASSERT_EQ(lastReport, text.size());
    ASSERT_FALSE(input.bad());
  }
}

TEST(WordLoop, LongWordsAndLongRunsOfWhiteSpaceAcrossBlocks) {
  const std::string word(300000, 'x');
  const std::string text = std::string(200000, ' ') + word + std::string(70000, '\n') + "y";
  for (std::size_t blockSize :
       {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}, kWordLoopBlock}) {
    const OracleRun expected = literalOracleRun(text, keystreamFor(99, 8));
    Keystream keystream = keystreamFor(99, 8);
    std::istringstream input(text);
    std::ostringstream output;
    transformWords(input, output, keystream, blockSize);
    ASSERT_EQ(output.str(), expected.output) << "blocks of " << blockSize;
    ASSERT_TRUE(sameKeystream(keystream, expected.keystream));
  }
}

// An output that keeps what it is given and where each write started in
// it and how long it was, as a file would; with a `capacity`, every write
// that would go past it fails, as on a full disk.
class RecordingBuffer : public std::streambuf {
 public:
  struct Write {
    std::size_t offset;
    std::size_t size;
  };
  std::string bytes;
  std::vector<Write> writes;
  std::size_t capacity = std::string::npos;

 protected:
  std::streamsize xsputn(const char* from, std::streamsize count) override {
    const auto size = static_cast<std::size_t>(count);
    if (count <= 0 || size > capacity - bytes.size()) return 0;
    writes.push_back({bytes.size(), size});
    bytes.append(from, size);
    return count;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    return xsputn(&one, 1) == 1 ? c : traits_type::eof();
  }
};

// Checks that every write of `buffer` but the last is a whole block of
// `blockSize` bytes at a whole multiple of it, the last one of at most a
// block, and that they hold the bytes one after the other.
void expectWholeBlocks(const RecordingBuffer& buffer, std::size_t blockSize,
                       const std::string& where) {
  ASSERT_FALSE(buffer.writes.empty()) << where;
  for (std::size_t i = 0; i < buffer.writes.size(); ++i) {
    const RecordingBuffer::Write& write = buffer.writes[i];
    EXPECT_EQ(write.offset, i * blockSize) << where << ", write " << i;
    if (i + 1 < buffer.writes.size()) {
      EXPECT_EQ(write.size, blockSize) << where << ", write " << i;
    } else {
      EXPECT_GE(write.size, 1u) << where << ", the last write";
      EXPECT_LE(write.size, blockSize) << where << ", the last write";
    }
  }
}

TEST(WordLoop, OneWordGoesOutInWholeBlocksAndCarriesLessThanABlock) {
  struct Case {
    std::size_t wordLength;  // one word, no white space: output so far = input read
    std::size_t blockSize;
  } cases[] = {
      {kWordLoopPage - 1, kWordLoopPage},  // the space of the end makes the one block
      {kWordLoopPage, kWordLoopPage},      // the end's space alone in a write of its own
      {2 * kWordLoopPage - 1, kWordLoopPage},   {2 * kWordLoopPage, 1000},
      {kWordLoopPage + 1, kWordLoopPage + 1},   {10, 1},  // one byte a block, below the least piece
      {3 * kWordLoopBlock + 5, kWordLoopBlock},
  };
  for (const Case& c : cases) {
    const std::string text(c.wordLength, 'q');
    const OracleRun expected = literalOracleRun(text, keystreamFor(7, 3));
    RecordingBuffer buffer;
    std::ostream output(&buffer);
    std::istringstream input(text);
    Keystream keystream = keystreamFor(7, 3);
    transformWords(input, output, keystream, c.blockSize, [&](std::uint64_t consumed) {
      // Every byte of the result so far but less than a block has gone out.
      ASSERT_LT(consumed - buffer.bytes.size(), c.blockSize) << "after " << consumed << " read";
    });
    const std::string where = "a word of " + std::to_string(c.wordLength) + " in blocks of " +
                              std::to_string(c.blockSize);
    ASSERT_EQ(buffer.bytes, expected.output) << where;
    expectWholeBlocks(buffer, c.blockSize, where);
    EXPECT_EQ(buffer.writes.size(), (c.wordLength + 1 + c.blockSize - 1) / c.blockSize) << where;
  }
}

TEST(WordLoop, TextThatDropsWhiteSpaceStillGoesOutInWholeBlocks) {
  // CR LF lines drop a byte in every line; the indents and blank lines
  // drop runs of them, up to whole pages, so that block ends fall inside
  // and just after dropped white space.
  std::mt19937 random(7);
  std::string crlf;
  while (crlf.size() < 600000) {
    crlf += randomSpacedWords(random, 100);
    crlf += "\r\n";
  }
  std::string indented;
  while (indented.size() < 600000) {
    indented += std::string(random() % 41, random() % 2 == 0 ? ' ' : '\t');
    indented += randomSpacedWords(random, 1 + random() % 300);
    indented += std::string(random() % 3 == 0 ? 5000 + random() % 9000 : 1, '\n');
  }
  struct Sizes {
    std::size_t read;
    std::size_t write;  // 0: as read
  } sizes[] = {
      {1000, 0},
      {kWordLoopPage, 0},
      {kWordLoopPage + 3, 0},
      {50000, 0},
      {kWordLoopBlock, 0},
      // Written in larger blocks than read, and in smaller ones.
      {1000, kWordLoopPage},
      {kWordLoopPage, 3 * kWordLoopPage + 1},
      {kWordLoopBlock, 1 << 20},
      {kWordLoopBlock, 5000},
  };
  for (const std::string* text : {&crlf, &indented}) {
    const OracleRun expected = literalOracleRun(*text, keystreamFor(200, 5));
    for (const Sizes& size : sizes) {
      RecordingBuffer buffer;
      std::ostream output(&buffer);
      std::istringstream input(*text);
      Keystream keystream = keystreamFor(200, 5);
      transformWords(input, output, keystream, size.read, {}, {}, size.write);
      const std::size_t written = size.write == 0 ? size.read : size.write;
      const std::string where = std::string(text == &crlf ? "CR LF" : "indented") +
                                " text read in blocks of " + std::to_string(size.read) +
                                ", written in blocks of " + std::to_string(written);
      ASSERT_EQ(buffer.bytes, expected.output) << where;
      ASSERT_TRUE(sameKeystream(keystream, expected.keystream)) << where;
      expectWholeBlocks(buffer, written, where);
    }
  }
}

TEST(WordLoop, WritesInTheBlocksThatEachFileSystemTakes) {
  std::mt19937 random(23);
  std::string text;
  while (text.size() < (5u << 20) + 777) {
    text += randomSpacedWords(random, 60 + random() % 31);
    text += random() % 2 == 0 ? "\n" : "\r\n";
  }
  const OracleRun expected = literalOracleRun(text, keystreamFor(31, 7));
  constexpr std::size_t kMebibyte = 1 << 20;
  struct Case {
    ResultFileSystem type;
    const char* name;
    std::size_t writeSize;
  } cases[] = {
      {ResultFileSystem::kExt4, "ext4", kMebibyte},
      {ResultFileSystem::kXfs, "xfs", kMebibyte},
      {ResultFileSystem::kBtrfs, "btrfs", kMebibyte},
      {ResultFileSystem::kTmpfs, "tmpfs", kWordLoopBlock},
      {ResultFileSystem::kOther, "another file system", kWordLoopBlock},
  };
  for (const Case& c : cases) {
    RecordingBuffer buffer;
    std::ostream output(&buffer);
    std::istringstream input(text);
    Keystream keystream = keystreamFor(31, 7);
    std::uint64_t lastRead = 0;
    transformWords(
        input, output, keystream, kWordLoopBlock,
        [&](std::uint64_t consumed) {
          // Read as ever, in blocks of kWordLoopBlock.
          if (consumed < text.size()) {
            EXPECT_EQ(consumed - lastRead, kWordLoopBlock) << c.name;
          }
          lastRead = consumed;
        },
        {}, gainOf(c.type).writeSize);
    ASSERT_EQ(buffer.bytes, expected.output) << c.name;
    expectWholeBlocks(buffer, c.writeSize, c.name);
    EXPECT_EQ(buffer.writes.size(), (expected.output.size() + c.writeSize - 1) / c.writeSize)
        << c.name;
  }
}

TEST(WordLoop, WritebackIsAskedInWholeStepsOfWhatWasWritten) {
  std::mt19937 random(11);
  std::string text;
  while (text.size() < 400000) {
    text += randomSpacedWords(random, 200);
    text += "\r\n";
  }
  const std::size_t total = literalOracleRun(text, keystreamFor(9, 2)).output.size();
  struct Case {
    std::size_t blockSize;
    std::uint64_t step;
    std::size_t capacity;  // where the output fails, as a full disk
  } cases[] = {
      {kWordLoopPage, 8 * kWordLoopPage, std::string::npos},  // steps of whole blocks
      {1000, 3000, std::string::npos},                        // steps of three blocks
      {kWordLoopPage, 10000, std::string::npos},              // a step ends inside a block
      {50000, 7000, std::string::npos},                       // several steps in one write
      {kWordLoopPage, 1u << 30, std::string::npos},           // a step longer than the output
      {kWordLoopPage, 10000, 123456},                         // a write fails part-way
      {kWordLoopBlock, 0, std::string::npos},                 // no writeback
  };
  for (const Case& c : cases) {
    const std::string where = "blocks of " + std::to_string(c.blockSize) + ", steps of " +
                              std::to_string(c.step) + ", room for " + std::to_string(c.capacity);
    RecordingBuffer buffer;
    buffer.capacity = c.capacity;
    std::ostream output(&buffer);
    std::istringstream input(text);
    Keystream keystream = keystreamFor(9, 2);
    std::vector<std::uint64_t> asked;
    WritebackSteps writeback;
    writeback.step = c.step;
    writeback.start = [&](std::uint64_t offset, std::uint64_t length) {
      EXPECT_EQ(offset, asked.size() * c.step) << where;
      EXPECT_EQ(length, c.step) << where;
      // Only what the output has taken by now.
      EXPECT_LE(offset + length, buffer.bytes.size()) << where;
      asked.push_back(offset);
    };
    transformWords(input, output, keystream, c.blockSize, {}, writeback);
    const std::size_t taken = buffer.bytes.size();
    if (c.capacity == std::string::npos) {
      ASSERT_EQ(taken, total) << where;
    } else {
      ASSERT_TRUE(output.bad()) << where;
      ASSERT_LE(taken, c.capacity) << where;
    }
    // Every whole step of what was taken, and nothing more.
    const std::size_t steps = c.step == 0 ? 0 : static_cast<std::size_t>(taken / c.step);
    EXPECT_EQ(asked.size(), steps) << where;
  }
}

// An input whose reading fails part-way, the one way FileBuffer
// (app/file_buffer.h) tells a read error: the bytes before the error come
// in reads of at most `piece` bytes, then the reading ends as at the end of
// the file, every read after it gives nothing, and only failed() tells it.
class FailingBuffer : public std::streambuf {
 public:
  FailingBuffer(std::string before, std::size_t piece)
      : before_(std::move(before)), piece_(piece) {}

  bool failed() const { return failed_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (failed_ || read_ == before_.size()) {
      failed_ = true;
      return traits_type::eof();
    }
    char* const start = &before_[read_];
    read_ += std::min(piece_, before_.size() - read_);
    setg(start, start, &before_[0] + read_);
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string before_;
  std::size_t piece_;
  std::size_t read_ = 0;
  bool failed_ = false;
};

TEST(WordLoop, ReadErrorEndsTheWordsAsTheEndOfTheInputDoes) {
  // The error cuts the word "gh": what was read of it is a word like any
  // other, and the loop returns as at the end, with nothing to tell it
  // apart from the end but the buffer, whatever the cut of the reads and
  // the blocks.
  const std::string before = "ab  cd\r\nef g";
  const OracleRun expected = literalOracleRun(before, keystreamFor(0x5A, 7));
  for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{64}}) {
    for (std::size_t block : {std::size_t{1}, std::size_t{4}, std::size_t{64}}) {
      SCOPED_TRACE("reads of " + std::to_string(piece) + ", blocks of " + std::to_string(block));
      FailingBuffer buffer(before, piece);
      std::istream input(&buffer);
      std::ostringstream output;
      Keystream keystream = keystreamFor(0x5A, 7);
      transformWords(input, output, keystream, block);
      EXPECT_TRUE(buffer.failed());
      EXPECT_FALSE(input.bad());
      EXPECT_TRUE(input.eof());
      EXPECT_TRUE(output.good());
      EXPECT_EQ(output.str(), expected.output);
      EXPECT_TRUE(sameKeystream(keystream, expected.keystream));
    }
  }
}

// An output that takes nothing: every write to it fails.
class FullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(WordLoop, FailedWriteStopsTheLoop) {
  // Far more input than one block: the loop must not read on once a write
  // has failed.
  std::istringstream input(std::string(16 * kWordLoopBlock, 'a'));
  FullBuffer buffer;
  std::ostream output(&buffer);
  Keystream keystream = keystreamFor(0, 1);
  transformWords(input, output, keystream);
  EXPECT_TRUE(output.bad());
  EXPECT_EQ(static_cast<std::size_t>(input.tellg()), kWordLoopBlock);
}

TEST(WordLoopDeathTest, ABlockSizeOfZeroOrAKeystreamNoStepReachesEndsTheProcess) {
  std::istringstream input("ab cd");
  std::ostringstream output;
  Keystream keystream = keystreamFor(0, 1);
  EXPECT_DEATH(transformWords(input, output, keystream, 0), "");
  Keystream unreachable = keystreamFor(0, 4);
  unreachable.offset = 7;
  EXPECT_DEATH(transformWords(input, output, unreachable), "");
}

}  // namespace
