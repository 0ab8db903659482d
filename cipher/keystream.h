// The running key byte that every character of every word is combined with.
//
// The key byte moves on after each character by an amount, the offset, that
// swings down and up between -1 and the key's span (between -2 and -1 for
// span 0). The key bytes depend only on the key and on how many characters
// came before, so transforming twice with equal keys restores the text.

#ifndef VALDRIN_CIPHER_KEYSTREAM_H_
#define VALDRIN_CIPHER_KEYSTREAM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// be laid out once in a table and combined with long runs of characters in
// one pass. The results and the final state equal those of transformChar.

// The longest run that applyKeyBytes combines in one pass over the table.
constexpr std::size_t kKeyTableRun = 4096;
// Entries past the longest run, for the reads of applyKeyBytesPadded.
constexpr std::size_t kKeyTablePadding = 16;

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

// Calls combine(key, in, out, run) for each piece of at most kKeyTableRun
// of the `count` characters from `in` and `out` on, with `key` pointing at
// the table's key bytes for that piece, and moves the cursor on by `count`.
template <typename Combine>
inline void forEachKeyRun(const KeystreamTable& table, KeystreamCursor& cursor,
                          const unsigned char* in, unsigned char* out, std::size_t count,
                          Combine combine) {
  // Locals, because stores through `out` could otherwise alias the table
  // and the cursor and force them to be reloaded for every byte.
  const std::uint8_t* keyBytes = table.keyBytes.data();
  const std::size_t cycle = table.cycle;
  std::size_t position = cursor.position;
  while (count > 0) {
    const std::size_t run = count < kKeyTableRun ? count : kKeyTableRun;
    combine(keyBytes + position, in, out, run);
    position += run;
    if (position >= cycle) position -= cycle;
    in += run;
    out += run;
    count -= run;
  }
  cursor.position = position;
}

// Combines `count` characters from `in` with the key bytes from `cursor` on,
// writes the results to `out` (which may be `in`), and moves the cursor on
// by `count` characters.
inline void applyKeyBytes(const KeystreamTable& table, KeystreamCursor& cursor,
                          const unsigned char* in, unsigned char* out, std::size_t count) {
  const std::uint8_t shift = cursor.shift;
  forEachKeyRun(
      table, cursor, in, out, count,
      [shift](const std::uint8_t* key, const unsigned char* from, unsigned char* to,
              std::size_t run) {
        for (std::size_t i = 0; i < run; ++i) {
          to[i] = static_cast<unsigned char>(from[i] ^ static_cast<std::uint8_t>(key[i] + shift));
        }
      });
}

// The same as applyKeyBytes, 16 bytes at a time, for buffers that have room
// for it: reads up to 15 bytes past `count` from `in` and writes up to 15
// bytes of no meaning past `count` to `out`, which must not overlap `in`.
inline void applyKeyBytesPadded(const KeystreamTable& table, KeystreamCursor& cursor,
                                const unsigned char* in, unsigned char* out, std::size_t count) {
#if defined(__SSE2__)
  const __m128i shift = _mm_set1_epi8(static_cast<char>(cursor.shift));
  forEachKeyRun(
      table, cursor, in, out, count,
      [shift](const std::uint8_t* key, const unsigned char* from, unsigned char* to,
              std::size_t run) {
        for (std::size_t i = 0; i < run; i += 16) {
          const __m128i keys =
              _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(key + i)), shift);
          const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_xor_si128(chars, keys));
        }
      });
#else
  applyKeyBytes(table, cursor, in, out, count);
#endif
}

#endif  // VALDRIN_CIPHER_KEYSTREAM_H_
