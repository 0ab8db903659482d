// Throughput in memory of each kernel of the block transform that the
// processor can run (BM_Block/<kernel>/<input>), of the baseline copies of
// the kernels as they were before they were rebuilt (BM_Baseline/<kernel>/
// <input>, bench/baseline/), of the whole word loop over streams in memory,
// and of the literal loop of one formatted extraction and one keystream
// step per character. The inputs: ordinary text with LF line ends
// ("text"), the same with CR LF line ends ("crlf"), and bytes with no
// white space at all ("nospace").
//
// With --kernel-pairs=N first on its command line, it times the kernels in
// pairs instead: for each kernel and input, N pairs of a side of today's
// kernel and one of the baseline kernel of its name over the same input,
// the order swapped from pair to pair, each side the fastest of a few
// passes, and prints one line per pair.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/word_loop.h"
#include "bench/baseline/kernels.h"
#include "cipher/block_kernel.h"
#include "cipher/block_transform.h"
#include "cipher/character_class.h"
#include "cipher/keystream.h"
#include "cipher/literal_oracle_testing.h"

namespace {

constexpr std::size_t kTextSize = 8 * 1024 * 1024;

// Lines of short Portuguese words, like the text the program is used on,
// each ended by `lineEnd`.
std::string ordinaryText(const char* lineEnd = "\n") {
  static const char* const kWords[] = {
      "o",        "a",     "de",      "que",      "e",         "do",       "da",
      "em",       "um",    "para",    "com",      "nao",       "uma",      "os",
      "no",       "se",    "na",      "por",      "mais",      "as",       "dos",
      "como",     "mas",   "foi",     "ao",       "ele",       "das",      "tem",
      "seu",      "sua",   "ou",      "ser",      "quando",    "muito",    "texto",
      "ficheiro", "chave", "palavra", "programa", "encriptar", "processo", "numero"};
  std::mt19937 random(1);
  std::string text;
  while (text.size() < kTextSize) {
    const std::size_t words = 6 + random() % 9;
    for (std::size_t w = 0; w < words; ++w) {
      if (w > 0) text += ' ';
      text += kWords[random() % (sizeof kWords / sizeof kWords[0])];
    }
    text += '.';
    text += lineEnd;
  }
  text.resize(kTextSize);
  return text;
}

std::string textWithoutWhiteSpace() {
  std::mt19937 random(2);
  std::string text(kTextSize, 'x');
  for (char& c : text) {
    do {
      c = static_cast<char>(random() & 0xFF);
    } while (isWhiteSpaceByte(static_cast<unsigned char>(c)));
  }
  return text;
}

CipherKey benchmarkKey() {
  CipherKey key;
  deriveCipherKey("12345", key);
  return key;
}

Keystream startingKeystream() { return makeKeystream(benchmarkKey()); }

// A kernel of today's and one of the baseline's, each started at the
// keystream of the benchmark's key, behind one call.
class TodaysKernel {
 public:
  explicit TodaysKernel(const BlockKernelEntry& kernel)
      : transform_(startBlockTransform(startingKeystream(), kernel)) {}
  std::size_t operator()(const unsigned char* in, std::size_t count, unsigned char* out) {
    return transformBlock(transform_, in, count, out).written;
  }
  static constexpr std::size_t kInputSlack = kBlockInputSlack;
  static constexpr std::size_t kOutputSlack = kBlockOutputSlack;

 private:
  BlockTransform transform_;
};

class BaselineKernel {
 public:
  BaselineKernel(baseline::BlockKernel kernel, const baseline::KeystreamTable& table)
      : kernel_(kernel), table_(table) {
    // The table starts at key byte 0 at the start of the swing, where the
    // key's keystream starts with its own key byte.
    carry_.cursor.shift = benchmarkKey().keyByte;
  }
  std::size_t operator()(const unsigned char* in, std::size_t count, unsigned char* out) {
    // Byte 26 counts as a separator, as in today's kernels.
    return kernel_(in, count, out, true, table_, carry_).written;
  }
  static constexpr std::size_t kInputSlack = baseline::kBlockInputSlack;
  static constexpr std::size_t kOutputSlack = baseline::kBlockOutputSlack;

 private:
  baseline::BlockKernel kernel_;
  const baseline::KeystreamTable& table_;
  baseline::BlockCarry carry_;
};

// One kernel over the whole text in blocks of the size the program reads,
// each block writing its result where its input lies in the output buffer.
// `makeKernel` gives the kernel started afresh.
template <typename Kernel, typename MakeKernel>
void blockBenchmark(benchmark::State& state, const MakeKernel& makeKernel,
                    const std::string& source) {
  std::vector<unsigned char> in(source.begin(), source.end());
  in.resize(in.size() + Kernel::kInputSlack);
  std::vector<unsigned char> out(in.size() + Kernel::kOutputSlack);
  for (auto _ : state) {
    Kernel kernel = makeKernel();
    std::size_t written = 0;
    for (std::size_t at = 0; at < kTextSize; at += kWordLoopBlock) {
      written += kernel(in.data() + at, kWordLoopBlock, out.data() + at);
    }
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTextSize));
}

// The streams in memory, so that only the loop itself is measured.
void BM_WordLoopText(benchmark::State& state) {
  const std::string text = ordinaryText();
  for (auto _ : state) {
    std::istringstream input(text);
    std::ostringstream output;
    Keystream keystream = startingKeystream();
    transformWords(input, output, keystream);
    benchmark::DoNotOptimize(output.str().size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTextSize));
}
BENCHMARK(BM_WordLoopText);

void BM_LiteralLoopText(benchmark::State& state) {
  const std::string text = ordinaryText();
  for (auto _ : state) {
    benchmark::DoNotOptimize(literalOracleRun(text, startingKeystream()).output.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTextSize));
}
BENCHMARK(BM_LiteralLoopText);

void BM_DeriveCipherKey(benchmark::State& state) {
  for (auto _ : state) {
    CipherKey key;
    deriveCipherKey("12147483647", key);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_DeriveCipherKey);

// The result of `kernel` over the whole of `source`, in the program's
// blocks, for the check that every kernel measured gives the same bytes.
template <typename Kernel>
std::string resultOf(Kernel kernel, const std::string& source) {
  std::vector<unsigned char> in(source.begin(), source.end());
  in.resize(in.size() + Kernel::kInputSlack);
  std::vector<unsigned char> out(kWordLoopBlock + Kernel::kOutputSlack);
  std::string result;
  for (std::size_t at = 0; at < source.size(); at += kWordLoopBlock) {
    const std::size_t count = std::min(kWordLoopBlock, source.size() - at);
    const std::size_t written = kernel(in.data() + at, count, out.data());
    result.append(reinterpret_cast<const char*>(out.data()), written);
  }
  return result;
}

struct NamedInput {
  const char* name;
  std::string text;
};

// The kernels of today that this processor runs.
std::vector<const BlockKernelEntry*> runnableKernels() {
  std::vector<const BlockKernelEntry*> runnable;
  for (const BlockKernelEntry* kernel : compiledBlockKernels()) {
    if (processorRunsKernel(*kernel)) runnable.push_back(kernel);
  }
  return runnable;
}

// The seconds of the fastest of `passes` passes of `kernel`, started
// afresh for each, over `in` in the program's blocks, each block writing
// its result where its input lies in `out`. The fastest, since what else
// the machine does (another guest on its host, an interrupt) only ever
// adds time to a pass.
template <typename Kernel, typename MakeKernel>
double fastestPass(const MakeKernel& makeKernel, const std::vector<unsigned char>& in,
                   std::vector<unsigned char>& out, std::size_t passes) {
  double fastest = 0;
  std::size_t written = 0;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    Kernel kernel = makeKernel();
    for (std::size_t at = 0; at < kTextSize; at += kWordLoopBlock) {
      written += kernel(in.data() + at, kWordLoopBlock, out.data() + at);
    }
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (pass == 0 || seconds < fastest) fastest = seconds;
  }
  return fastest;
}

// An input laid out for the kernels of both kinds, with room for the
// slack that either may read or write past its block.
struct PairBuffers {
  std::vector<unsigned char> in;
  std::vector<unsigned char> out;
};

PairBuffers pairBuffersFor(const std::string& text) {
  const std::size_t slack = std::max({kBlockInputSlack, kBlockOutputSlack,
                                      baseline::kBlockInputSlack, baseline::kBlockOutputSlack});
  PairBuffers buffers;
  buffers.in.assign(text.begin(), text.end());
  buffers.in.resize(text.size() + slack);
  buffers.out.resize(text.size() + slack);
  return buffers;
}

// Times each kernel of today's that the processor runs against the
// baseline kernel of its name, if there is one, in `pairs` pairs per
// input; prints the kernel that the program takes here on a first line
// of its own, then "kernel input pair today_s baseline_s passes bytes" per
// pair: the seconds of the fastest pass of each side over `bytes`, the
// baseline's "-" where it has none. Each side of a pair makes as many
// passes over the input as take today's kernel about 20 ms, so that the
// two sides of a pair lie close together in time.
void timeKernelPairs(const NamedInput* inputs, std::size_t inputCount,
                     const baseline::KeystreamTable& baselineTable, int pairs) {
  std::printf("# kernel chosen here: %s\n", fastestBlockKernel().name);
  std::printf("kernel\tinput\tpair\ttoday_s\tbaseline_s\tpasses\tbytes\n");
  for (const BlockKernelEntry* kernel : runnableKernels()) {
    baseline::BlockKernel baselineKernel = nullptr;
    for (const baseline::NamedKernel& named : baseline::runnableKernels()) {
      if (std::string(named.name) == kernel->name) baselineKernel = named.kernel;
    }
    const auto today = [kernel] { return TodaysKernel(*kernel); };
    const auto before = [baselineKernel, &baselineTable] {
      return BaselineKernel(baselineKernel, baselineTable);
    };
    for (std::size_t i = 0; i < inputCount; ++i) {
      PairBuffers buffers = pairBuffersFor(inputs[i].text);
      // One untimed pass of each warms the caches and gives the size of a
      // side.
      const double once = fastestPass<TodaysKernel>(today, buffers.in, buffers.out, 1);
      if (baselineKernel != nullptr) {
        fastestPass<BaselineKernel>(before, buffers.in, buffers.out, 1);
      }
      const auto passes = static_cast<std::size_t>(std::max(1.0, 0.02 / std::max(once, 1e-9)));
      for (int pair = 0; pair < pairs; ++pair) {
        double todaySeconds = 0;
        double baselineSeconds = -1;
        for (int side = 0; side < 2; ++side) {
          if ((side == 0) == (pair % 2 == 0)) {
            todaySeconds = fastestPass<TodaysKernel>(today, buffers.in, buffers.out, passes);
          } else if (baselineKernel != nullptr) {
            baselineSeconds = fastestPass<BaselineKernel>(before, buffers.in, buffers.out, passes);
          }
        }
        std::printf("%s\t%s\t%d\t%.9f\t", kernel->name, inputs[i].name, pair, todaySeconds);
        if (baselineSeconds < 0) {
          std::printf("-");
        } else {
          std::printf("%.9f", baselineSeconds);
        }
        std::printf("\t%zu\t%zu\n", passes, kTextSize);
      }
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const NamedInput inputs[] = {{"text", ordinaryText()},
                               {"crlf", ordinaryText("\r\n")},
                               {"nospace", textWithoutWhiteSpace()}};
  const baseline::KeystreamTable baselineTable = baseline::makeKeystreamTable(benchmarkKey().span);
  // A kernel that gave other bytes than the baseline's portable kernel
  // would be measured doing something else: stop before any figure.
  for (const NamedInput& input : inputs) {
    const std::string expected =
        resultOf(BaselineKernel(baseline::transformBlockPortable, baselineTable), input.text);
    for (const BlockKernelEntry* kernel : runnableKernels()) {
      if (resultOf(TodaysKernel(*kernel), input.text) != expected) {
        std::fprintf(stderr, "kernel %s gives other bytes than the baseline on %s\n", kernel->name,
                     input.name);
        return 1;
      }
    }
    for (const baseline::NamedKernel& named : baseline::runnableKernels()) {
      if (resultOf(BaselineKernel(named.kernel, baselineTable), input.text) != expected) {
        std::fprintf(stderr, "baseline kernel %s gives other bytes on %s\n", named.name,
                     input.name);
        return 1;
      }
    }
  }
  for (const BlockKernelEntry* kernel : runnableKernels()) {
    for (const NamedInput& input : inputs) {
      const std::string& text = input.text;
      benchmark::RegisterBenchmark(
          (std::string("BM_Block/") + kernel->name + "/" + input.name).c_str(),
          [kernel, &text](benchmark::State& s) {
            blockBenchmark<TodaysKernel>(
                s, [kernel] { return TodaysKernel(*kernel); }, text);
          });
    }
  }
  for (const baseline::NamedKernel& named : baseline::runnableKernels()) {
    for (const NamedInput& input : inputs) {
      const baseline::BlockKernel kernel = named.kernel;
      const std::string& text = input.text;
      benchmark::RegisterBenchmark(
          (std::string("BM_Baseline/") + named.name + "/" + input.name).c_str(),
          [kernel, &baselineTable, &text](benchmark::State& s) {
            blockBenchmark<BaselineKernel>(
                s, [kernel, &baselineTable] { return BaselineKernel(kernel, baselineTable); },
                text);
          });
    }
  }
  const std::string pairsFlag = "--kernel-pairs=";
  if (argc > 1 && std::string(argv[1]).compare(0, pairsFlag.size(), pairsFlag) == 0) {
    const int pairs = std::atoi(argv[1] + pairsFlag.size());
    if (pairs < 1) {
      std::fprintf(stderr, "--kernel-pairs takes a number of pairs of at least 1\n");
      return 2;
    }
    timeKernelPairs(inputs, sizeof inputs / sizeof inputs[0], baselineTable, pairs);
    return 0;
  }
  // The kernel that the program takes on this processor, for the report.
  benchmark::AddCustomContext("kernel_chosen", fastestBlockKernel().name);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
