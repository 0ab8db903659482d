// The test oracles of the word loop, for the tests, the fuzzer and the
// benchmark to hold the block transform and the file loop to: the loop
// written literally, one formatted extraction per word and one keystream
// step per character, each word written with one space; and the same rules
// as a byte loop over blocks, for what each block of a kernel leaves.

#ifndef VALDRIN_CIPHER_LITERAL_ORACLE_TESTING_H_
#define VALDRIN_CIPHER_LITERAL_ORACLE_TESTING_H_

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "cipher/keystream.h"
#include "cipher/keystream_testing.h"

// What the oracle gives for a text.
struct OracleRun {
  std::string output;
  // The keystream after the last word.
  Keystream keystream;
  // Whether a transformed character is white space or byte 26.
  bool producedSeparator = false;
  // Each of the two on its own.
  bool producedWhiteSpace = false;
  bool producedByte26 = false;
};

// Runs the literal loop over `text`, from `keystream` on.
inline OracleRun literalOracleRun(const std::string& text, Keystream keystream) {
  OracleRun run;
  // The stream's own extraction finds the words, by the classic "C"
  // locale, and the separator test below is written out here on purpose,
  // apart from cipher/character_class.h, so that the oracle shares no code
  // with what it checks.
  std::istringstream input(text);
  std::string word;
  while (input >> word) {
    transformWord(keystream, word);
    for (char c : word) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte == ' ' || (byte >= 9 && byte <= 13)) run.producedWhiteSpace = true;
      if (byte == 26) run.producedByte26 = true;
    }
    run.output += word;
    run.output += ' ';
  }
  run.producedSeparator = run.producedWhiteSpace || run.producedByte26;
  run.keystream = keystream;
  return run;
}

// What one block of a text left behind.
struct BlockStep {
  // The bytes of the block's result.
  std::size_t written = 0;
  // Whether a byte of the block's result is white space or byte 26.
  bool producedSeparator = false;
  // Whether the block ended inside a word (as the one before it did, for an
  // empty block).
  bool inWord = false;
  // The keystream after the block.
  Keystream keystream;

  bool operator==(const BlockStep& other) const {
    return written == other.written && producedSeparator == other.producedSeparator &&
           inWord == other.inWord && sameKeystream(keystream, other.keystream);
  }
};

// The steps of `text` cut into blocks of `blockSize` bytes (at least 1),
// from `keystream` on, a byte at a time: a word character is combined with
// the keystream, white space that ends a word becomes one space, and other
// white space is dropped.
inline std::vector<BlockStep> literalBlockSteps(const std::string& text, Keystream keystream,
                                                std::size_t blockSize) {
  std::vector<BlockStep> steps;
  bool inWord = false;
  for (std::size_t at = 0; at < text.size(); at += blockSize) {
    BlockStep step;
    for (std::size_t i = at; i < std::min(text.size(), at + blockSize); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte == ' ' || (byte >= 9 && byte <= 13)) {
        if (inWord) ++step.written;
        inWord = false;
        continue;
      }
      const unsigned char result = transformChar(keystream, byte);
      if (result == ' ' || (result >= 9 && result <= 13) || result == 26) {
        step.producedSeparator = true;
      }
      ++step.written;
      inWord = true;
    }
    step.inWord = inWord;
    step.keystream = keystream;
    steps.push_back(step);
  }
  return steps;
}

#endif  // VALDRIN_CIPHER_LITERAL_ORACLE_TESTING_H_
