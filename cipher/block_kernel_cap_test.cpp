// The cap on the process's choice of kernel, in a test program of its own:
// the choice is made once per process, so only a process that has made
// none yet shows the cap stored and followed.

#include <gtest/gtest.h>

#include <vector>

#include "cipher/block_kernel.h"
#include "cipher/block_transform.h"
#include "cipher/keystream_testing.h"

namespace {

TEST(KernelCap, BoundsTheChoiceOfTheProcessAndThenStays) {
  std::vector<const BlockKernelEntry*> runnable;
  for (const BlockKernelEntry* kernel : compiledBlockKernels()) {
    if (processorRunsKernel(*kernel)) runnable.push_back(kernel);
  }
  ASSERT_FALSE(runnable.empty());
  // Below the fastest that runs here where two run, so that a cap not
  // kept would show; where one runs, that one.
  const BlockKernelEntry* cap = runnable.size() >= 2 ? runnable[runnable.size() - 2] : runnable[0];
  if (runnable.size() < 2) {
    std::printf("only kernel %s runs here: the cap cannot be told from no cap\n", cap->name);
  }
  EXPECT_FALSE(capBlockKernels("made-up"));
  ASSERT_TRUE(capBlockKernels(cap->name));
  EXPECT_EQ(&fastestBlockKernel(), cap);
  EXPECT_STREQ(kernelNameOf(startBlockTransform(keystreamFor(7, 2))), cap->name);
  // Once chosen, the choice stays, whatever cap comes later.
  EXPECT_FALSE(capBlockKernels(compiledBlockKernels().front()->name));
  EXPECT_EQ(&fastestBlockKernel(), cap);
}

}  // namespace
