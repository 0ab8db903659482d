// The loop that carries the words of the input through the keystream.

#ifndef VALDRIN_APP_WORD_LOOP_H_
#define VALDRIN_APP_WORD_LOOP_H_

#include <iosfwd>

#include "cipher/keystream.h"

// What a pass of the word loop tells its caller beyond the bytes written.
struct WordLoopResult {
  // Whether some transformed character is one that reading the output back
  // would take as the end of a word or of the file (white space, and byte
  // 26 when `byte26EndsReading`), so that a second run cannot restore it.
  bool producedSeparator = false;
};

// Reads every word of `input`, transforms its characters with `keystream`
// and writes it to `output` followed by one space. White space between
// words is dropped and does not advance the keystream. Stops at the end of
// `input` or at a read error, which leaves `input` bad; write errors are
// left in the state of `output`.
WordLoopResult transformWords(std::istream& input, std::ostream& output,
                              Keystream& keystream, bool byte26EndsReading);

#endif  // VALDRIN_APP_WORD_LOOP_H_
