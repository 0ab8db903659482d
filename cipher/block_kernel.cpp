#include "cipher/block_kernel.h"

#include <cstring>

// Where the C library tells the processor's features (glibc, its header
// usable from C++ by this compiler: the build checks), they are read from
// it.
#if VALDRIN_X86_KERNELS && VALDRIN_X86_FEATURES_OF_LIBC
#include <sys/platform/x86.h>
#endif

// The kernels, each defined in its own file.
extern const BlockKernelEntry kBlockKernelPortable;
#if VALDRIN_X86_KERNELS
extern const BlockKernelEntry kBlockKernelSsse3;
extern const BlockKernelEntry kBlockKernelAvx2;
extern const BlockKernelEntry kBlockKernelAvx512;
#endif
#if VALDRIN_NEON_KERNEL
extern const BlockKernelEntry kBlockKernelNeon;
#endif

std::vector<const BlockKernelEntry*> compiledBlockKernels() {
  std::vector<const BlockKernelEntry*> kernels = {&kBlockKernelPortable};
#if VALDRIN_X86_KERNELS
  kernels.insert(kernels.end(), {&kBlockKernelSsse3, &kBlockKernelAvx2, &kBlockKernelAvx512});
#endif
#if VALDRIN_NEON_KERNEL
  kernels.push_back(&kBlockKernelNeon);
#endif
  return kernels;
}

namespace {

// A feature that a kernel may name, and how to tell whether this processor
// has it.
struct ProcessorFeature {
  const char* name;
  bool (*present)();
};

#if VALDRIN_X86_KERNELS && VALDRIN_X86_FEATURES_OF_LIBC
// The C library has asked the processor already, as it started the
// process, and tells what it found, counting in whether the system saves
// the vector registers that a feature needs; asking the processor again
// costs, in a virtual machine, a trap to the host for each question.
#define VALDRIN_X86_FEATURE(name, glibcName)           \
  {                                                    \
    name, [] { return CPU_FEATURE_ACTIVE(glibcName); } \
  }
#elif VALDRIN_X86_KERNELS
// __builtin_cpu_supports takes the feature's name only as a literal, hence
// a function for each; it also checks that the system saves the vector
// registers that a feature needs.
#define VALDRIN_X86_FEATURE(name, glibcName)               \
  {                                                        \
    name, [] { return __builtin_cpu_supports(name) != 0; } \
  }
#endif
#if VALDRIN_X86_KERNELS
constexpr ProcessorFeature kProcessorFeatures[] = {
    VALDRIN_X86_FEATURE("popcnt", POPCNT),
    VALDRIN_X86_FEATURE("sse3", SSE3),
    VALDRIN_X86_FEATURE("ssse3", SSSE3),
    VALDRIN_X86_FEATURE("sse4.1", SSE4_1),
    VALDRIN_X86_FEATURE("sse4.2", SSE4_2),
    VALDRIN_X86_FEATURE("avx", AVX),
    VALDRIN_X86_FEATURE("avx2", AVX2),
    VALDRIN_X86_FEATURE("bmi", BMI1),
    VALDRIN_X86_FEATURE("bmi2", BMI2),
    VALDRIN_X86_FEATURE("fma", FMA),
    VALDRIN_X86_FEATURE("avx512f", AVX512F),
    VALDRIN_X86_FEATURE("avx512bw", AVX512BW),
    VALDRIN_X86_FEATURE("avx512dq", AVX512DQ),
    VALDRIN_X86_FEATURE("avx512vl", AVX512VL),
    VALDRIN_X86_FEATURE("avx512vbmi", AVX512_VBMI),
    VALDRIN_X86_FEATURE("avx512vbmi2", AVX512_VBMI2),
    VALDRIN_X86_FEATURE("avx512bitalg", AVX512_BITALG),
};
#undef VALDRIN_X86_FEATURE
#elif VALDRIN_NEON_KERNEL
// Advanced SIMD (NEON) is part of every 64-bit ARM processor. A kernel
// that needs more (SVE, the dot product) gets a row here that asks the
// system, as getauxval(AT_HWCAP) does on Linux.
constexpr ProcessorFeature kProcessorFeatures[] = {{"asimd", [] { return true; }}};
#else
// Nothing to name: a kernel for another processor family needs only what
// every processor of its family has.
constexpr ProcessorFeature kProcessorFeatures[] = {{"", [] { return false; }}};
#endif

// Calls `each` with the feature of every name of the comma-separated list
// `features`, or null for a name that no feature has, and returns true when
// `each` did for all of them. The empty list names nothing.
template <typename Each>
bool everyFeature(const char* features, Each each) {
  if (*features == '\0') return true;
  for (const char* at = features;;) {
    const char* end = at + std::strcspn(at, ",");
    const auto length = static_cast<std::size_t>(end - at);
    const ProcessorFeature* found = nullptr;
    for (const ProcessorFeature& feature : kProcessorFeatures) {
      if (length > 0 && std::strlen(feature.name) == length &&
          std::strncmp(feature.name, at, length) == 0) {
        found = &feature;
      }
    }
    if (!each(found)) return false;
    if (*end == '\0') return true;
    at = end + 1;
  }
}

// The process's choice of kernel: the cap that bounds it, and whether it
// is made, after which the cap no longer moves.
struct KernelChoice {
  const BlockKernelEntry* cap = nullptr;
  bool made = false;
};

KernelChoice& kernelChoice() {
  static KernelChoice choice;
  return choice;
}

const BlockKernelEntry& chooseKernel() {
  KernelChoice& choice = kernelChoice();
  choice.made = true;
  return fastestRunnableKernelUpTo(choice.cap);
}

}  // namespace

bool kernelFeaturesKnown(const BlockKernelEntry& kernel) {
  return everyFeature(kernel.features,
                      [](const ProcessorFeature* feature) { return feature != nullptr; });
}

bool processorRunsKernel(const BlockKernelEntry& kernel) {
#if VALDRIN_X86_KERNELS && !VALDRIN_X86_FEATURES_OF_LIBC
  __builtin_cpu_init();
#endif
  return everyFeature(kernel.features, [](const ProcessorFeature* feature) {
    return feature != nullptr && feature->present();
  });
}

bool capBlockKernels(const char* name) {
  KernelChoice& choice = kernelChoice();
  if (choice.made) return false;
  for (const BlockKernelEntry* kernel : compiledBlockKernels()) {
    if (std::strcmp(kernel->name, name) == 0) {
      choice.cap = kernel;
      return true;
    }
  }
  return false;
}

const BlockKernelEntry& fastestRunnableKernelUpTo(const BlockKernelEntry* cap) {
  const BlockKernelEntry* fastest = &kBlockKernelPortable;
  for (const BlockKernelEntry* kernel : compiledBlockKernels()) {
    if (processorRunsKernel(*kernel)) fastest = kernel;
    if (kernel == cap) break;
  }
  return *fastest;
}

const BlockKernelEntry& fastestBlockKernel() {
  // Thread-safe, and made at the first call only: the processor does not
  // change while the process runs.
  static const BlockKernelEntry& chosen = chooseKernel();
  return chosen;
}
