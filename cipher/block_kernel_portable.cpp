// The reference kernel: one byte at a time, no processor-specific code.

#include "cipher/block_kernel.h"
#include "cipher/character_class.h"

namespace {

BlockResult transformBlockPortable(BlockTransform& transform, const unsigned char* in,
                                   std::size_t count, unsigned char* out) {
  KeyWalk walk = startKeyWalk(transform.table, transform.carry.cursor);
  const bool byte26EndsReading = transform.byte26EndsReading;
  bool inWord = transform.carry.inWord;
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
  return finishBlock(transform, walk, count, inWord, written, produced);
}

}  // namespace

extern const BlockKernelEntry kBlockKernelPortable = {"portable", "", transformBlockPortable};
