// The running key byte that every character of every word is combined with.
//
// The key byte moves on after each character by an amount, the offset, that
// swings down and up between -1 and the key's span (between -2 and -1 for
// span 0). The key bytes depend only on the key and on how many characters
// came before, so transforming twice with equal keys restores the text.
//
// Worked examples, for a starting key byte k, modulo 256: under span 3 the
// first nine characters meet k, k-2, k-3, k-3, k-2, k-2, k-3, k-5, k-8;
// under span 0, k, k+1, k+3, k+4, k+6; under span 1, k, k, k+1, k+1 over
// and over. The offset swing has the period 2 * (span + 1), and the key
// bytes repeat after these many characters, for span 0 to 9:
// 512, 4, 6 * 256, 256, 10 * 256, 384, 14 * 256, 256, 18 * 256, 320.

#ifndef VALDRIN_CIPHER_KEYSTREAM_H_
#define VALDRIN_CIPHER_KEYSTREAM_H_

#include <cstdint>

#include "cipher/cipher_key.h"

// The cipher state of one run.
struct Keystream {
  // The key byte that the next character is combined with.
  std::uint8_t keyByte = 0;
  // Upper bound of the offset swing, 0 to 9; constant for the run.
  std::int32_t span = 0;
  // What is subtracted from keyByte after the next character.
  std::int32_t offset = -1;
  // Whether the offset moves down (set) or up (clear) after each character.
  bool descending = true;
};

// The keystream at the start of a run: keyByte and span from `key`, offset
// span - 1, descending.
Keystream makeKeystream(const CipherKey& key);

// Whether `a` and `b` are the same state: all four fields equal.
bool sameKeystream(const Keystream& a, const Keystream& b);

// Rewrites `keyByte` as (keyByte - offset) modulo 256; a negative offset
// raises it.
void advanceKeyByte(std::int32_t offset, std::uint8_t& keyByte);

// Returns `c` combined with the current key byte by exclusive or, and moves
// `keystream` on by exactly one character.
unsigned char transformChar(Keystream& keystream, unsigned char c);

// Whether `key` hides little of a text: half or more of the key bytes over
// one full cycle of its keystream (the lengths above) are below 64.
// Exclusive or with such a byte leaves a letter (65 to 122) within 64 to
// 127, so letters come out letters (or, with 0, as they were) at every
// other character or more, and the result reads in part. Decided from the
// key alone, never from a text. In practice these are the keys of span 1
// whose key byte is 0 to 63 or 255 ("1", "123", "10000", "1255", "10262"):
// span 1 gives k, k, k+1, k+1 over and over, and every other span's cycle
// sweeps its key bytes over the whole range. Expects a span from 0 to 9.
bool keyHidesLittle(const CipherKey& key);

#endif  // VALDRIN_CIPHER_KEYSTREAM_H_
