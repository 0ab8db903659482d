/*
 * Builds the repeating key-byte table that the baseline kernels walk, and lists the kernels this
 * processor can run, portable first.
 */
#include "bench/baseline/kernels.h"

namespace baseline {

KeystreamTable makeKeystreamTable(std::int32_t span) {
  KeystreamTable table;
  table.span = span;
  // One swing of the offset: span 3 gives 2, 1, 0, -1, 0, 1, 2, 3, so 8 phases.
  table.phaseCount = 2 * static_cast<std::size_t>(span + 1);
  // Each swing changes the key byte by the same amount, so 256 swings bring it back to 0.
  const std::size_t period = table.phaseCount * 256;
  // At least kKeyTableRun, so one subtraction wraps a step: span 3 has period 2048 and cycle 4096.
  table.cycle = period * ((kKeyTableRun + period - 1) / period);
  table.keyBytes.resize(table.cycle + kKeyTableRun + kKeyTablePadding);
  // The keystream steps of the time, from key byte 0 at the start of the
  // swing: the offset starts at span - 1, descending.
  std::uint8_t keyByte = 0;
  std::int32_t offset = span - 1;
  bool descending = true;
  for (std::uint8_t& entry : table.keyBytes) {
    entry = keyByte;
    keyByte = static_cast<std::uint8_t>(static_cast<std::uint32_t>(keyByte) -
                                        static_cast<std::uint32_t>(offset));
    offset += descending ? -1 : 1;
    if (offset >= span || offset < 0) descending = !descending;
  }
  return table;
}

std::vector<NamedKernel> runnableKernels() {
  std::vector<NamedKernel> kernels = {{"portable", transformBlockPortable}};
#if VALDRIN_BASELINE_X86
  __builtin_cpu_init();
  // The SSSE3 kernel is compiled for popcnt too.
  if (!__builtin_cpu_supports("popcnt")) return kernels;
  if (__builtin_cpu_supports("ssse3")) kernels.push_back({"ssse3", transformBlockSsse3});
  if (__builtin_cpu_supports("avx2")) kernels.push_back({"avx2", transformBlockAvx2});
#endif
  return kernels;
}

}  // namespace baseline
