// The literal word loop, for tests, the fuzzer and the benchmark to hold
// the block transform and the streaming loop to: one formatted extraction
// per word and one keystream step per character, each word written with
// one space.

#ifndef VALDRIN_CIPHER_LITERAL_WORD_LOOP_H_
#define VALDRIN_CIPHER_LITERAL_WORD_LOOP_H_

#include <sstream>
#include <string>

#include "cipher/keystream.h"

// What the literal loop leaves behind.
struct LiteralRun {
  std::string output;
  // The keystream after the last word.
  Keystream keystream;
  // Whether a transformed character is white space, or byte 26 under
  // `byte26EndsReading`.
  bool producedSeparator = false;
};

// Runs the literal loop over `text`, from `keystream` on.
inline LiteralRun literalWordLoop(const std::string& text, Keystream keystream,
                                  bool byte26EndsReading) {
  LiteralRun run;
  std::istringstream input(text);
  std::string word;
  while (input >> word) {
    transformWord(keystream, word);
    for (char c : word) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte == ' ' || (byte >= 9 && byte <= 13) || (byte26EndsReading && byte == 26)) {
        run.producedSeparator = true;
      }
    }
    run.output += word;
    run.output += ' ';
  }
  run.keystream = keystream;
  return run;
}

#endif  // VALDRIN_CIPHER_LITERAL_WORD_LOOP_H_
