/*
 * Keeps the key table, the carry and the chosen kernel together between calls, so that each block
 * goes to the same kernel and goes on where the last one stopped.
 */
#include "cipher/block_transform.h"

#include "cipher/keystream_table.h"

struct BlockTransformState {
  // The key bytes of the run's keystream, from where the transform started.
  KeystreamTable table;
  BlockCarry carry;
  // The kernel that does the work.
  const BlockKernelEntry* kernel = nullptr;
};

// Defined here because delete needs the complete type to destroy the table with the state.
void BlockTransformStateDeleter::operator()(BlockTransformState* state) const { delete state; }

BlockTransform startBlockTransform(const Keystream& keystream) {
  return startBlockTransform(keystream, fastestBlockKernel());
}

BlockTransform startBlockTransform(const Keystream& keystream, const BlockKernelEntry& kernel) {
  BlockTransform transform;
  transform.state.reset(new BlockTransformState);
  transform.state->table = makeKeystreamTable(keystream);
  // Only the address is kept, so the entry must outlive the transform.
  transform.state->kernel = &kernel;
  return transform;
}

BlockResult transformBlock(BlockTransform& transform, const unsigned char* in, std::size_t count,
                           unsigned char* out) {
  BlockTransformState& state = *transform.state;
  KernelKeys keys;
  keys.bytes = state.table.keyBytes.data();
  keys.cycle = state.table.cycle;
  return state.kernel->transform(keys, state.carry, in, count, out);
}

std::size_t endBlockTransform(BlockTransform& transform, unsigned char* out) {
  BlockCarry& carry = transform.state->carry;
  if (!carry.inWord) return 0;
  // The position stays as it is, since the closing space takes no key byte: keystreamOf gives the
  // same answer before and after, and a second call returns 0.
  carry.inWord = false;
  out[0] = ' ';
  return 1;
}

Keystream keystreamOf(const BlockTransform& transform) {
  return keystreamAt(transform.state->table, transform.state->carry.position);
}

bool endsInsideWord(const BlockTransform& transform) { return transform.state->carry.inWord; }

const char* kernelNameOf(const BlockTransform& transform) { return transform.state->kernel->name; }
