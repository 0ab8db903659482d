// The loop that carries the words of the input through the keystream.
//
// The input is read in large blocks. Each block is scanned for white space
// 16 or 64 bytes at a time; the characters of each word are combined with
// the key bytes of a table and moved down into an output block, each
// finished word followed by one space, and the output leaves in large
// writes. A word that runs on past the end of a block is carried into the
// next one, never gathered whole, so the memory used is fixed whatever the
// input.

#ifndef VALDRIN_APP_WORD_LOOP_H_
#define VALDRIN_APP_WORD_LOOP_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>

#include "cipher/keystream.h"

// The size of the blocks that the input is read in.
constexpr std::size_t kWordLoopBlock = 128 * 1024;

// What a pass of the word loop tells its caller beyond the bytes written.
struct WordLoopResult {
  // Whether some transformed character is one that reading the output back
  // would take as the end of a word or of the file (white space, and byte
  // 26 when `byte26EndsReading`), so that a second run cannot restore it.
  bool producedSeparator = false;
};

// Reads every word of `input`, transforms its characters with `keystream`
// and writes it to `output` followed by one space. White space between
// words is dropped and does not advance the keystream. Stops at the end of
// `input`, at a read error, which leaves `input` bad, or at the first
// failed write, which is left in the state of `output`. Reads blocks of
// `blockSize` bytes (at least 1), and after each one calls `onBlock`,
// when given, with the number of bytes read so far; `keystream` is up to
// date at each such call.
// `keystream` must be one that makeKeystream made and that only the
// transforms moved on; for any other, nothing is read.
WordLoopResult transformWords(std::istream& input, std::ostream& output, Keystream& keystream,
                              bool byte26EndsReading, std::size_t blockSize = kWordLoopBlock,
                              const std::function<void(std::uint64_t)>& onBlock = {});

// What the scan carries from one block to the next.
struct WordScanState {
  // Whether the last block ended inside a word.
  bool inWord = false;
  // Whether byte 26 reads back as the end of a file (set by the caller).
  bool byte26EndsReading = false;
  // Set once a transformed character is white space, or byte 26 under
  // byte26EndsReading; see WordLoopResult.
  bool producedSeparator = false;
};

// Transforms the `count` bytes of one block at `in` into `out`: the
// characters of its words combined with the key bytes from `cursor` on,
// each word that ends within the block followed by one space, and the
// white space dropped. Returns the number of bytes written to `out`, at
// most `count`, and sets `scan.producedSeparator` when a transformed
// character is a separator. Reads up to kScanWidth bytes past `count` of
// `in`, whatever they hold, and may write up to 16 bytes of no meaning past
// its result to `out`. Uses SSSE3 and POPCNT where the processor has them.
std::size_t transformBlock(const unsigned char* in, std::size_t count, unsigned char* out,
                           WordScanState& scan, const KeystreamTable& table,
                           KeystreamCursor& cursor);

// The same as transformBlock, word by word, on every platform.
std::size_t transformBlockPortable(const unsigned char* in, std::size_t count, unsigned char* out,
                                   WordScanState& scan, const KeystreamTable& table,
                                   KeystreamCursor& cursor);

#endif  // VALDRIN_APP_WORD_LOOP_H_
