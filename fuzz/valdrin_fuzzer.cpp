// libFuzzer target: every kernel of the block transform that the processor
// can run, and the streaming word loop, against the literal loop; and key
// derivation, of a whole text and of a key typed one character at a time,
// against the rules written out literally. Any difference aborts the run.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/word_loop.h"
#include "cipher/block_kernel.h"
#include "cipher/block_transform_testing.h"
#include "cipher/cipher_key.h"
#include "cipher/cipher_key_testing.h"
#include "cipher/keystream.h"
#include "cipher/keystream_testing.h"
#include "cipher/literal_oracle_testing.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// `text` as it is for `shape` 0; for 2 with each run of white space cut to
// its first byte and none at the start, so that no white space is
// dropped; for 3 with each white-space byte doubled, so that every run of
// white space drops some; for 1 the two in turn, a stretch of `stretch`
// bytes of the result each, so that blocks of that size turn between
// text that drops often and text that drops nothing, as a kernel that
// takes its form from the block before must follow.
std::string shapedText(const std::string& text, unsigned shape, std::size_t stretch) {
  if (shape == 0) return text;
  std::string shaped;
  bool afterWhite = true;
  for (char c : text) {
    const unsigned form = shape != 1 ? shape : (shaped.size() / stretch) % 2 == 0 ? 3 : 2;
    const bool white = c == ' ' || (c >= 9 && c <= 13);
    if (form == 3 && white) shaped += c;
    if (form == 3 || !white || !afterWhite) shaped += c;
    afterWhite = white;
  }
  return shaped;
}

void checkWordLoop(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return;
  CipherKey key;
  key.span = data[0] % 10;
  key.keyByte = data[1];
  const std::size_t blockSize = data[2] == 255 ? kWordLoopBlock : 1 + data[2];
  const std::string text =
      shapedText(std::string(reinterpret_cast<const char*>(data + 4), size - 4), (data[3] >> 1) & 3,
                 blockSize);

  const OracleRun expected = literalOracleRun(text, makeKeystream(key));

  Keystream streamed = makeKeystream(key);
  std::istringstream input(text);
  std::ostringstream output;
  const WordLoopResult result = transformWords(input, output, streamed, blockSize);
  require(output.str() == expected.output);
  require(result.producedWhiteSpace == expected.producedWhiteSpace);
  require(result.producedByte26 == expected.producedByte26);
  require(sameKeystream(streamed, expected.keystream));

  // Each kernel in blocks of the same size; the slack of the input holds
  // the fourth byte, whatever it is.
  const std::vector<BlockStep> literalSteps =
      literalBlockSteps(text, makeKeystream(key), blockSize);
  for (const BlockKernelEntry* kernel : compiledBlockKernels()) {
    if (!processorRunsKernel(*kernel)) continue;
    const BlockRun run = runBlocks(*kernel, text, makeKeystream(key), blockSize, data[3]);
    require(run.output == expected.output);
    require(run.producedSeparator == expected.producedSeparator);
    require(sameKeystream(run.keystream, expected.keystream));
    require(run.steps == literalSteps);
  }
}

// The key of `keyText` by the rules written out literally, in 64-bit
// arithmetic reduced modulo 2^32, with white space and digits tested here
// on purpose rather than through the program's own character classes; a
// number of 256 or more is held to its fold by its bounds and its residue,
// which fix it.
void checkKeyByTheRules(const std::string& keyText, const CipherKey& key) {
  const unsigned char first = keyText.empty() ? '0' : static_cast<unsigned char>(keyText[0]);
  const std::int64_t span = first >= '0' && first <= '9' ? first - '0' : 0;
  require(key.span == span);

  std::size_t i = 1;
  while (i < keyText.size() && (keyText[i] == ' ' || (keyText[i] >= 9 && keyText[i] <= 13))) ++i;
  bool negative = false;
  if (i < keyText.size() && (keyText[i] == '+' || keyText[i] == '-'))
    negative = keyText[i++] == '-';
  std::uint64_t value = 0;
  for (; i < keyText.size() && keyText[i] >= '0' && keyText[i] <= '9'; ++i) {
    value = (value * 10 + static_cast<std::uint64_t>(keyText[i] - '0')) % (std::uint64_t{1} << 32);
  }
  if (negative) value = ((std::uint64_t{1} << 32) - value) % (std::uint64_t{1} << 32);
  const std::int64_t number = value >= (std::uint64_t{1} << 31)
                                  ? static_cast<std::int64_t>(value) - (std::int64_t{1} << 32)
                                  : static_cast<std::int64_t>(value);
  if (number < 256) {
    require(key.keyByte == static_cast<std::uint8_t>(number & 0xFF));
  } else {
    const std::int64_t step = 7 * (span == 0 ? 7 : span);
    require(key.keyByte >= 256 - step);
    require((number - key.keyByte) % step == 0);
  }
}

void checkKeyDerivation(const std::uint8_t* data, std::size_t size) {
  const std::string keyText(reinterpret_cast<const char*>(data), size);
  checkKeyByTheRules(keyText, cipherKeyOfText(keyText));

  // As the driver reads a typed key: one character at a time, by the
  // one-word rule, up to the white space that ends the key.
  KeyTextSummary summary;
  std::size_t taken = 0;
  while (taken < size && takeTypedKeyCharacter(summary, data[taken])) ++taken;
  std::size_t start = 0;
  while (start < taken && (data[start] == ' ' || (data[start] >= 9 && data[start] <= 13))) ++start;
  require(taken == size || data[taken] == ' ' || (data[taken] >= 9 && data[taken] <= 13));
  CipherKey typed;
  deriveCipherKey(summary, typed);
  checkKeyByTheRules(keyText.substr(start, taken - start), typed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkWordLoop(data, size);
  checkKeyDerivation(data, size);
  return 0;
}
