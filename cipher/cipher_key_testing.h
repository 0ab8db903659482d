// The key rules over whole texts, for the tests, the fuzzer and the
// benchmark, which give keys as texts rather than typed characters.

#ifndef VALDRIN_CIPHER_CIPHER_KEY_TESTING_H_
#define VALDRIN_CIPHER_CIPHER_KEY_TESTING_H_

#include <cstdint>
#include <string>

#include "cipher/cipher_key.h"

// The summary of the whole of `keyText`, every character taken.
inline KeyTextSummary summaryOfKeyText(const std::string& keyText) {
  KeyTextSummary summary;
  for (char c : keyText) addKeyCharacter(summary, static_cast<unsigned char>(c));
  return summary;
}

// The CipherKey of the whole of `keyText`.
inline CipherKey cipherKeyOfText(const std::string& keyText) {
  CipherKey key;
  deriveCipherKey(summaryOfKeyText(keyText), key);
  return key;
}

// The signed decimal number at the start of `text`, read as the rest of a
// key is: leading white space, one optional sign, then digits up to the
// first non-digit, wrapped modulo 2^32 into the signed 32-bit range; 0 for
// a text with no digits.
inline std::int32_t parseDecimal(const std::string& text) {
  DecimalSummary number;
  for (char c : text) addDecimalCharacter(number, static_cast<unsigned char>(c));
  return decimalValue(number);
}

#endif  // VALDRIN_CIPHER_CIPHER_KEY_TESTING_H_
