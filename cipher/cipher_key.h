// The key rules: how the key is read from what the user types, and how it
// turns into the values that start the keystream.
//
// The key is one word: white space before it is passed over, and the
// first white space after it ends it. Its first character gives the span;
// the rest is read as a signed decimal number, which is folded below 256
// when it is 256 or more, and whose low 8 bits are the starting key byte.
// A key is read one character at a time into a KeyTextSummary, which keeps
// only what decides the key, so that a key of any length needs the same
// few bytes.

#ifndef VALDRIN_CIPHER_CIPHER_KEY_H_
#define VALDRIN_CIPHER_CIPHER_KEY_H_

#include <cstdint>

// The two values derived once from the typed key.
struct CipherKey {
  // The starting key byte of the keystream, 0 to 255.
  std::uint8_t keyByte = 0;
  // The digit value of the key's first character, 0 to 9; 0 when that
  // character is not a decimal digit.
  std::int32_t span = 0;
};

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
// when the sign was "-", wrapped into the signed 32-bit range; 0 when there
// were no digits.
std::int32_t decimalValue(const DecimalSummary& summary);

// What of a key text seen so far decides its CipherKey: its first
// character, and the number of the rest; and, for the warnings about the
// key, what kind of characters it held, never which.
struct KeyTextSummary {
  bool empty = true;
  unsigned char first = 0;
  DecimalSummary rest;
  // Whether a character that decides the key lies outside ASCII (above
  // 127): its code, and so the key, depends on the character set of the
  // terminal or console it was typed at.
  bool decidedBeyondAscii = false;
  // Whether a character after the first counted for nothing: the one that
  // ended the number of the rest, and every one after it.
  bool charactersIgnored = false;
  // Whether more words followed the key on the line it was typed on.
  bool wordsAfterKey = false;
};

// Takes the next character `c` of the key text into `summary`, whatever it
// is.
void addKeyCharacter(KeyTextSummary& summary, unsigned char c);

// Takes the next character `c` that the user typed into `summary` by the
// one-word rule of the key: white space before the key is passed over, and
// any other character belongs to the key. Returns false, taking nothing, at
// the white space that ends a key, which the caller leaves unread.
bool takeTypedKeyCharacter(KeyTextSummary& summary, unsigned char c);

// Takes the next character `c` of the rest of the line that the key was
// typed on, after the white space that ended it, into `summary`: anything
// but white space is another word after the key.
void takeTypedAfterKey(KeyTextSummary& summary, unsigned char c);

// Brings `value` (256 or more) below 256 by subtracting the step 7 * span
// (49 for span 0) as often as it takes, and returns the result, which lies
// from 256 - step to 255. Expects a span from 0 to 9.
std::int32_t foldKeyValue(std::int32_t value, std::int32_t span);

// Fills `key` from the key text taken into `keyText`: `span` from its first
// character, `keyByte` from the signed decimal number formed by the rest,
// folded by foldKeyValue when it is 256 or more. Any text gives a key; the
// empty text gives span 0 and keyByte 0, the same key as "0".
void deriveCipherKey(const KeyTextSummary& keyText, CipherKey& key);

#endif  // VALDRIN_CIPHER_CIPHER_KEY_H_
