#include "app/word_loop.h"

#include <istream>
#include <ostream>
#include <string>

namespace {

bool endsWordOnReadBack(unsigned char c, bool byte26EndsReading) {
  return c == ' ' || (c >= 9 && c <= 13) || (byte26EndsReading && c == 26);
}

}  // namespace

WordLoopResult transformWords(std::istream& input, std::ostream& output,
                              Keystream& keystream, bool byte26EndsReading) {
  WordLoopResult result;
  std::string word;
  while (input >> word) {
    transformWord(keystream, word);
    if (!result.producedSeparator) {
      for (char c : word) {
        if (endsWordOnReadBack(static_cast<unsigned char>(c), byte26EndsReading)) {
          result.producedSeparator = true;
        }
      }
    }
    output << word << ' ';
  }
  return result;
}
