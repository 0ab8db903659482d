// The keystream laid out as a table, for the kernels of the block transform
// and their tests: over a run of characters, the amounts that move the key
// byte on repeat with the period 2 * (span + 1), and the key bytes after at
// most 4608 characters, so the key bytes of a run's keystream can be laid
// out once, from where the run starts, and read from the table as runs of
// bytes. The results and the final state equal those of transformChar.

#ifndef VALDRIN_CIPHER_KEYSTREAM_TABLE_H_
#define VALDRIN_CIPHER_KEYSTREAM_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cipher/keystream.h"

// The longest run of key bytes that one step of a kernel reads from one
// place in the cycle: the widest step of any kernel.
constexpr std::size_t kKeyTableRun = 64;
// Entries past the longest run, so that a whole vector of key bytes can be
// read from any position of the cycle.
constexpr std::size_t kKeyTablePadding = 64;

// The key bytes of one keystream from its start on, over a whole number of
// its periods.
struct KeystreamTable {
  // The keystream at position 0.
  Keystream start;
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

// Lays out the key bytes of `keystream` from where it stands. `keystream`
// must be one that makeKeystream made and that only transformChar moved
// on; a state that no step reaches (a span out of 0 to
// 9, an offset and direction off the swing of its span) is a programming
// error and ends the process with std::abort.
KeystreamTable makeKeystreamTable(const Keystream& keystream);

// The exact state of the keystream of `table` at `position` (below its
// cycle).
Keystream keystreamAt(const KeystreamTable& table, std::size_t position);

#endif  // VALDRIN_CIPHER_KEYSTREAM_TABLE_H_
