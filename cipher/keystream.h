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

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Rewrites `keyByte` as (keyByte - offset) modulo 256; a negative offset
// raises it.
void advanceKeyByte(std::int32_t offset, std::uint8_t& keyByte);

// Returns `c` combined with the current key byte by exclusive or, and moves
// `keystream` on by exactly one character.
unsigned char transformChar(Keystream& keystream, unsigned char c);

// Replaces every character of `word` in place, first to last, with the
// result of transformChar. The word keeps its length; an empty word leaves
// the keystream as it was.
void transformWord(Keystream& keystream, std::string& word);

// The fast path. Over a run of characters, the amounts that move the key
// byte on repeat with the period 2 * (span + 1), and the key bytes after at
// most 4608 characters, so the key bytes of a keystream of a given span can
// be laid out once in a table and read from it as runs of bytes. The
// results and the final state equal those of transformChar.

// The longest run that one step of a KeyWalk covers.
constexpr std::size_t kKeyTableRun = 4096;
// Entries past the longest run, so that a whole vector of key bytes can be
// read from any position of the cycle.
constexpr std::size_t kKeyTablePadding = 64;

// The key bytes of a keystream of one span, from the start of its offset
// swing and from key byte 0, over a whole number of its periods.
struct KeystreamTable {
  std::int32_t span = 0;
  // Length of the offset swing, 2 * (span + 1).
  std::size_t phaseCount = 0;
  // A whole number of periods of the key bytes, at least kKeyTableRun.
  std::size_t cycle = 0;
  // keyBytes[i] is the key byte of character i; cycle + kKeyTableRun +
  // kKeyTablePadding entries, so that a run starting anywhere in the cycle
  // fits.
  std::vector<std::uint8_t> keyBytes;
  // The offset and the direction at each phase of the swing.
  std::vector<std::int32_t> phaseOffset;
  std::vector<bool> phaseDescending;
};

// Where a keystream stands in a table: its key byte is
// keyBytes[position] + shift, modulo 256.
struct KeystreamCursor {
  std::size_t position = 0;
  std::uint8_t shift = 0;
};

// Builds the table for keystreams of `span` (0 to 9).
KeystreamTable makeKeystreamTable(std::int32_t span);

// Finds where `keystream` stands in `table`, whose span it must share.
// Returns false, leaving `cursor` alone, when the offset and direction of
// `keystream` are not ones that its steps can reach.
bool findKeystreamCursor(const KeystreamTable& table, const Keystream& keystream,
                         KeystreamCursor& cursor);

// Writes into `keystream` the exact state of the keystream at `cursor`.
void keystreamAtCursor(const KeystreamTable& table, const KeystreamCursor& cursor,
                       Keystream& keystream);

// A cursor's walk through the key bytes of its table, as the block
// transforms keep it in locals: stores of characters through a byte
// pointer could alias the table's own fields, but not a copy of them.
struct KeyWalk {
  const std::uint8_t* keyBytes = nullptr;
  std::size_t cycle = 0;
  std::size_t position = 0;
  std::uint8_t shift = 0;
};

// The walk of `table` from `cursor` on.
inline KeyWalk startKeyWalk(const KeystreamTable& table, const KeystreamCursor& cursor) {
  KeyWalk walk;
  walk.keyBytes = table.keyBytes.data();
  walk.cycle = table.cycle;
  walk.position = cursor.position;
  walk.shift = cursor.shift;
  return walk;
}

// The table's key bytes for the next kKeyTableRun + kKeyTablePadding
// characters of `walk`, before its shift is added.
inline const std::uint8_t* keyBytesAhead(const KeyWalk& walk) {
  return walk.keyBytes + walk.position;
}

// Moves `walk` on by `count` characters, at most kKeyTableRun.
inline void stepKeyWalk(KeyWalk& walk, std::size_t count) {
  walk.position += count;
  if (walk.position >= walk.cycle) walk.position -= walk.cycle;
}

// The key byte of the next character of `walk`, which moves on by one.
inline std::uint8_t nextKeyByte(KeyWalk& walk) {
  const auto keyByte = static_cast<std::uint8_t>(walk.keyBytes[walk.position] + walk.shift);
  stepKeyWalk(walk, 1);
  return keyByte;
}

// Puts where `walk` has got to back into `cursor`.
inline void endKeyWalk(const KeyWalk& walk, KeystreamCursor& cursor) {
  cursor.position = walk.position;
}

#endif  // VALDRIN_CIPHER_KEYSTREAM_H_
