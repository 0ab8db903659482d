// The test oracle of the word loop, for the tests, the fuzzer and the
// benchmark to hold the block transform and the file loop to: the loop
// written literally, one formatted extraction per word and one keystream
// step per character, each word written with one space.

#ifndef VALDRIN_CIPHER_LITERAL_ORACLE_TESTING_H_
#define VALDRIN_CIPHER_LITERAL_ORACLE_TESTING_H_

#include <sstream>
#include <string>

#include "cipher/keystream.h"

// What the oracle gives for a text.
struct OracleRun {
  std::string output;
  // The keystream after the last word.
  Keystream keystream;
  // Whether a transformed character is white space or byte 26.
  bool producedSeparator = false;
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
      if (byte == ' ' || (byte >= 9 && byte <= 13) || byte == 26) {
        run.producedSeparator = true;
      }
    }
    run.output += word;
    run.output += ' ';
  }
  run.keystream = keystream;
  return run;
}

#endif  // VALDRIN_CIPHER_LITERAL_ORACLE_TESTING_H_
