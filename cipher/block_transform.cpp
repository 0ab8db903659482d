/*
 * Carries one text through in blocks: starting builds the key table and picks the kernel, each
 * block runs through that kernel, and ending closes a word still open, with `carry` linking the
 * calls.
 */
#include "cipher/block_transform.h"

#include "cipher/block_kernel.h"

BlockTransform startBlockTransform(const Keystream& keystream) {
  return startBlockTransform(keystream, fastestBlockKernel());
}

BlockTransform startBlockTransform(const Keystream& keystream, const BlockKernelEntry& kernel) {
  BlockTransform transform;
  transform.table = makeKeystreamTable(keystream);
  // Only the address is kept, so the entry must outlive the transform.
  transform.kernel = &kernel;
  return transform;
}

BlockResult transformBlock(BlockTransform& transform, const unsigned char* in, std::size_t count,
                           unsigned char* out) {
  return transform.kernel->transform(transform, in, count, out);
}

std::size_t endBlockTransform(BlockTransform& transform, unsigned char* out) {
  // After white space the kernel has already written the word's space; clearing the flag makes a
  // second call return 0.
  if (!transform.carry.inWord) return 0;
  transform.carry.inWord = false;
  out[0] = ' ';
  return 1;
}

Keystream keystreamOf(const BlockTransform& transform) {
  return keystreamAt(transform.table, transform.carry.position);
}

bool endsInsideWord(const BlockTransform& transform) { return transform.carry.inWord; }

const char* kernelNameOf(const BlockTransform& transform) { return transform.kernel->name; }
