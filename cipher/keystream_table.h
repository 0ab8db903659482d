// The keystream laid out as a table, for the kernels of the block transform
// and their tests: over a run of characters, the amounts that move the key
// byte on repeat with the period 2 * (span + 1), and the key bytes after at
// most 4608 characters, so the key bytes of a keystream of a given span can
// be laid out once and read from the table as runs of bytes. The results
// and the final state equal those of transformChar.

#ifndef VALDRIN_CIPHER_KEYSTREAM_TABLE_H_
#define VALDRIN_CIPHER_KEYSTREAM_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cipher/keystream.h"

// The longest run that one step of a KeyWalk covers: the widest step of
// any kernel.
constexpr std::size_t kKeyTableRun = 64;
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
// keyBytes[position] + shift, modulo 256, and position < cycle.
struct KeystreamCursor {
  std::size_t position = 0;
  std::uint8_t shift = 0;
};

// Builds the table for keystreams of `span` (0 to 9).
KeystreamTable makeKeystreamTable(std::int32_t span);

// Finds where `keystream` stands in `table`. Returns false, leaving
// `cursor` alone, when `keystream` has another span than `table` or an
// offset and direction that its steps cannot reach.
bool findKeystreamCursor(const KeystreamTable& table, const Keystream& keystream,
                         KeystreamCursor& cursor);

// The exact state of the keystream at `cursor` of `table`.
Keystream keystreamAtCursor(const KeystreamTable& table, const KeystreamCursor& cursor);

// A cursor's walk through the key bytes of its table, as the kernels keep
// it in locals: stores of characters through a byte pointer could alias
// the table's own fields, but not a copy of them.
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

// The key bytes of `table` with `shift` added to each, modulo 256: from a
// cursor of that shift, the key bytes of its keystream as they lie, for a
// walk whose shift is 0.
std::vector<std::uint8_t> shiftedKeyBytes(const KeystreamTable& table, std::uint8_t shift);

// Puts where `walk` has got to back into `cursor`.
inline void endKeyWalk(const KeyWalk& walk, KeystreamCursor& cursor) {
  cursor.position = walk.position;
}

#endif  // VALDRIN_CIPHER_KEYSTREAM_TABLE_H_
