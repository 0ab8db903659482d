// Small helpers for the tests of code that runs keystreams.

#ifndef VALDRIN_CIPHER_KEYSTREAM_TESTING_H_
#define VALDRIN_CIPHER_KEYSTREAM_TESTING_H_

#include <cstdint>
#include <string>

#include "cipher/cipher_key.h"
#include "cipher/keystream.h"

// The keystream at the start of a run with the given key byte and span.
inline Keystream keystreamFor(int keyByte, int span) {
  CipherKey key;
  key.keyByte = static_cast<std::uint8_t>(keyByte);
  key.span = span;
  return makeKeystream(key);
}

// Replaces every character of `word` in place, first to last, with the
// result of transformChar. The word keeps its length; an empty word leaves
// the keystream as it was.
inline void transformWord(Keystream& keystream, std::string& word) {
  for (char& c : word) {
    c = static_cast<char>(transformChar(keystream, static_cast<unsigned char>(c)));
  }
}

#endif  // VALDRIN_CIPHER_KEYSTREAM_TESTING_H_
