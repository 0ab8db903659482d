#include "cipher/block_transform.h"

std::vector<NamedBlockKernel> runnableBlockKernels() {
  std::vector<NamedBlockKernel> kernels = {{"portable", transformBlockPortable}};
#if VALDRIN_X86_KERNELS
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("popcnt")) return kernels;
  if (__builtin_cpu_supports("ssse3")) kernels.push_back({"ssse3", transformBlockSsse3});
  if (__builtin_cpu_supports("avx2")) kernels.push_back({"avx2", transformBlockAvx2});
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi2")) {
    kernels.push_back({"avx512", transformBlockAvx512});
  }
#endif
  return kernels;
}

BlockKernel fastestBlockKernel() { return runnableBlockKernels().back().kernel; }
