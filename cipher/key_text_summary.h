// Taking in a typed key one character at a time, keeping only what decides
// its CipherKey, so that a key of any length needs the same few bytes.

#ifndef VALDRIN_CIPHER_KEY_TEXT_SUMMARY_H_
#define VALDRIN_CIPHER_KEY_TEXT_SUMMARY_H_

#include <cstdint>

#include "cipher/cipher_key.h"

// What of a key text seen so far decides its CipherKey: the first
// character, the sign that may follow it, and the value of the digits after
// that, reduced modulo 2^32, until a character that is not a digit ends
// the number.
struct KeyTextSummary {
  enum class Number : std::uint8_t {
    notStarted,  // no character after the first yet
    inDigits,    // a sign or digits so far
    ended,       // a character that is not a digit came; the rest has no effect
  };
  bool empty = true;
  unsigned char first = 0;
  Number number = Number::notStarted;
  bool negative = false;
  bool hasSign = false;
  bool anyDigit = false;
  std::uint32_t digits = 0;
};

// Takes the next character `c` of the key text into `summary`.
void addKeyCharacter(KeyTextSummary& summary, unsigned char c);

// Fills `key` with exactly what deriveCipherKey gives for the whole key
// text that was taken into `summary` (the empty text included).
void deriveCipherKey(const KeyTextSummary& summary, CipherKey& key);

#endif  // VALDRIN_CIPHER_KEY_TEXT_SUMMARY_H_
