// Turning the key that the user types into the values that start the
// keystream.

#ifndef VALDRIN_CIPHER_CIPHER_KEY_H_
#define VALDRIN_CIPHER_CIPHER_KEY_H_

#include <cstdint>
#include <string>

// The two values derived once from the typed key.
struct CipherKey {
  // The starting key byte of the keystream, 0 to 255.
  std::uint8_t keyByte = 0;
  // The digit value of the key's first character, 0 to 9; 0 when that
  // character is not a decimal digit.
  std::int32_t span = 0;
};

// Fills `key` from `keyText`: `span` from its first character, `keyByte`
// from the signed decimal number formed by the rest, folded below 256 by
// foldKeyValue when it is 256 or more. Any text gives a key; the empty text
// gives span 0 and keyByte 0, the same key as "0".
void deriveCipherKey(std::string keyText, CipherKey& key);

// Brings `value` (256 or more) below 256 by subtracting the step 7 * span
// (49 for span 0) as often as it takes, and returns the result, which lies
// from 256 - step to 255. Expects a span from 0 to 9.
std::int32_t foldKeyValue(std::int32_t value, std::int32_t span);

// Reads a signed decimal number from the start of `text`: leading white
// space, one optional sign, then digits up to the first non-digit. The value
// wraps modulo 2^32 into the signed 32-bit range; a text with no digits
// gives 0. Never fails.
std::int32_t parseDecimal(const std::string& text);

#endif  // VALDRIN_CIPHER_CIPHER_KEY_H_
