// The one reading of a key's characters, one at a time, keeping only what
// decides the CipherKey, so that a key of any length needs the same few
// bytes. deriveCipherKey and parseDecimal read whole texts through it, and
// the driver reads a typed key through it as the characters arrive.

#ifndef VALDRIN_CIPHER_KEY_TEXT_SUMMARY_H_
#define VALDRIN_CIPHER_KEY_TEXT_SUMMARY_H_

#include <cstdint>

#include "cipher/cipher_key.h"

// A signed decimal number read so far: leading white space passed over,
// one optional sign, then the value of the digits reduced modulo 2^32,
// until a character that is not a digit ends the number.
struct DecimalSummary {
  enum class Stage : std::uint8_t {
    kNotStarted,  // only white space so far
    kInDigits,    // a sign or digits so far
    kEnded,       // a character that ends the number came; the rest has no effect
  };
  Stage stage = Stage::kNotStarted;
  bool negative = false;
  std::uint32_t digits = 0;
};

// Takes the next character `c` of a number's text into `summary`.
void addDecimalCharacter(DecimalSummary& summary, unsigned char c);

// The number of the text taken into `summary`: the digits' value, negated
// when the sign was "-", as a signed 32-bit value; 0 when there were no
// digits.
std::int32_t decimalValue(const DecimalSummary& summary);

// What of a key text seen so far decides its CipherKey: its first
// character, and the number of the rest.
struct KeyTextSummary {
  bool empty = true;
  unsigned char first = 0;
  DecimalSummary rest;
};

// Takes the next character `c` of the key text into `summary`.
void addKeyCharacter(KeyTextSummary& summary, unsigned char c);

// Fills `key` from the key text taken into `summary`, by the rules of
// deriveCipherKey (the empty text included).
void deriveCipherKey(const KeyTextSummary& summary, CipherKey& key);

#endif  // VALDRIN_CIPHER_KEY_TEXT_SUMMARY_H_
