// The character classes of the program, those of the classic "C" locale,
// the only one ever in force.

#ifndef VALDRIN_CIPHER_CHARACTER_CLASS_H_
#define VALDRIN_CIPHER_CHARACTER_CLASS_H_

// Whether `c` is white space: 9 to 13 (tab, line feed, vertical tab, form
// feed, carriage return) or 32 (space). Every other byte is a word
// character.
constexpr bool isWhiteSpaceByte(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Whether `c` is a decimal digit, "0" to "9".
constexpr bool isDecimalDigit(unsigned char c) { return c >= '0' && c <= '9'; }

#endif  // VALDRIN_CIPHER_CHARACTER_CLASS_H_
