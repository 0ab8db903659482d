// Helpers for the tests and the fuzzer that hold the kernels of the block
// transform to the literal word loop and to its byte loop.

#ifndef VALDRIN_CIPHER_BLOCK_TRANSFORM_TESTING_H_
#define VALDRIN_CIPHER_BLOCK_TRANSFORM_TESTING_H_

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "cipher/block_kernel.h"
#include "cipher/block_transform.h"
#include "cipher/character_class.h"
#include "cipher/keystream.h"
#include "cipher/literal_oracle_testing.h"

// A whole text through one kernel, in blocks.
struct BlockRun {
  // The results of the blocks one after another, with the space that the
  // caller adds to a word left open at the end.
  std::string output;
  std::vector<BlockStep> steps;
  Keystream keystream;
  bool producedSeparator = false;
};

// Runs `text` through `kernel` from `start` on, in blocks of `blockSize`
// bytes (at least 1). Each block gets buffers of its own, exactly as large
// as the buffer rules ask, so that a kernel that reaches further trips the
// address sanitizer; the slack of the input holds `slackByte`.
inline BlockRun runBlocks(const BlockKernelEntry& kernel, const std::string& text,
                          const Keystream& start, std::size_t blockSize,
                          unsigned char slackByte = ' ') {
  BlockRun run;
  BlockTransform transform = startBlockTransform(start, kernel);
  for (std::size_t at = 0; at < text.size(); at += blockSize) {
    const std::size_t count = std::min(blockSize, text.size() - at);
    std::vector<unsigned char> in(count + kBlockInputSlack, slackByte);
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(at),
              text.begin() + static_cast<std::ptrdiff_t>(at + count), in.begin());
    std::vector<unsigned char> out(count + kBlockOutputSlack);
    const BlockResult block = transformBlock(transform, in.data(), count, out.data());
    run.output.append(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(block.written));
    BlockStep step;
    step.written = block.written;
    step.producedSeparator = block.producedSeparator;
    step.inWord = endsInsideWord(transform);
    step.keystream = keystreamOf(transform);
    run.steps.push_back(step);
    if (block.producedSeparator) run.producedSeparator = true;
  }
  unsigned char end[1];
  run.output.append(end, end + endBlockTransform(transform, end));
  run.keystream = keystreamOf(transform);
  return run;
}

// A text of words of every byte value but white space, separated and
// surrounded by random runs of random white space, with now and then a
// word of up to `longest` characters.
inline std::string randomSpacedWords(std::mt19937& random, std::size_t longest) {
  constexpr char kWhite[] = {' ', '\t', '\n', '\v', '\f', '\r'};
  std::string text;
  const std::size_t words = random() % 60;
  for (std::size_t w = 0; w < words; ++w) {
    if (random() % 2 == 0) {
      for (std::size_t n = 1 + random() % 6; n > 0; --n) text += kWhite[random() % 6];
    } else if (!text.empty()) {
      text += kWhite[random() % 6];
    }
    const std::size_t length = random() % 20 == 0 ? random() % longest : 1 + random() % 12;
    for (std::size_t i = 0; i < length; ++i) {
      unsigned char c;
      do {
        c = static_cast<unsigned char>(random() & 0xFF);
      } while (isWhiteSpaceByte(c));
      text += static_cast<char>(c);
    }
  }
  if (random() % 2 == 0) text += kWhite[random() % 6];
  return text;
}

#endif  // VALDRIN_CIPHER_BLOCK_TRANSFORM_TESTING_H_
