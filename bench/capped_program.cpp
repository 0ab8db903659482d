// The program with its choice of kernel capped at the kernel that
// VALDRIN_KERNEL_CAP names (capBlockKernels), for whole runs as on a
// processor without the kernels after it, here on one that has them.

#include <cstdio>

#include "app/program_driver.h"
#include "cipher/block_kernel.h"

int main(int argc, char* argv[]) {
  if (!capBlockKernels(VALDRIN_KERNEL_CAP)) {
    std::fputs("no kernel " VALDRIN_KERNEL_CAP " in this build\n", stderr);
    return 2;
  }
  return runProgram(argc, argv);
}
