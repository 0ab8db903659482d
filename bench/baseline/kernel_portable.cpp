// Baseline copy (commit 42e9691), for the benchmark alone.
// The reference kernel: one byte at a time, no processor-specific code.

#include "bench/baseline/kernel_common.h"

namespace baseline {

BlockResult transformBlockPortable(const unsigned char* in, std::size_t count, unsigned char* out,
                                   bool byte26EndsReading, const KeystreamTable& table,
                                   BlockCarry& carry) {
  KeyWalk walk = startKeyWalk(table, carry.cursor);
  bool inWord = carry.inWord;
  bool produced = false;
  std::size_t written = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char c = in[i];
    if (isWhiteSpaceByte(c)) {
      // The first white space after a word ends it and becomes its space;
      // the rest of a run of white space is dropped.
      if (inWord) out[written++] = ' ';
      inWord = false;
      continue;
    }
    const auto result = static_cast<unsigned char>(c ^ nextKeyByte(walk));
    if (isWhiteSpaceByte(result) || (byte26EndsReading && result == 26)) produced = true;
    out[written++] = result;
    inWord = true;
  }
  return finishBlock(walk, count, inWord, written, produced, carry);
}

}  // namespace baseline
