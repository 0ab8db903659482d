// The entry of the AVX-512 kernel in the benchmark's build of the program
// as it runs on a processor without AVX-512 (valdrin_without_avx512): the
// kernel names a feature that no processor has, so the list passes it by
// and the program takes what an AVX2 machine would, here on a machine
// with AVX-512.

#include <cstdlib>

#include "cipher/block_kernel.h"

namespace {

BlockResult neverRuns(BlockTransform&, const unsigned char*, std::size_t, unsigned char*) {
  std::abort();
}

}  // namespace

extern const BlockKernelEntry kBlockKernelAvx512 = {"avx512", "absent-here", neverRuns};
