// Throughput in memory of each kernel of the block transform that the
// processor can run (BM_Block/<kernel>/<input>), of the whole word loop
// over streams in memory,
// and of the literal loop of one formatted extraction and one keystream
// step per character. The inputs: ordinary text of short lines with LF
// line ends ("text"), the same with CR LF line ends ("crlf"), bytes with
// no white space at all ("nospace"), and ordinary text of lines of 60 to
// 90 bytes with LF and with CR LF line ends ("longtext", "longcrlf").
//
// With --kernel-pairs=N first on its command line, it times the kernels in
// pairs instead: for each kernel and input, N pairs of a side of the kernel
// and one of the portable kernel over the same input (for the portable
// kernel itself, two sides alike, which shows the noise), the order swapped
// from pair to pair, each side the fastest of a few passes, and prints one
// line per pair. With --kernel-cap=NAME before it, the kernels after NAME
// are kept out of the program's choice (capBlockKernels), as on a
// processor without them.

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
#include "cipher/block_kernel.h"
#include "cipher/block_transform.h"
#include "cipher/character_class.h"
#include "cipher/cipher_key_testing.h"
#include "cipher/keystream.h"
#include "cipher/literal_oracle_testing.h"

namespace {

constexpr std::size_t kTextSize = 8 * 1024 * 1024;

// Lines of short Portuguese words, like the text the program is used on,
// each ended by `lineEnd`: of 6 to 14 words, or with `longLines` of 60 to
// 90 bytes before the line end, as in most prose files.
std::string ordinaryText(const char* lineEnd, bool longLines) {
  static const char* const kWords[] = {
      "o",        "a",     "de",      "que",      "e",         "do",       "da",
      "em",       "um",    "para",    "com",      "nao",       "uma",      "os",
      "no",       "se",    "na",      "por",      "mais",      "as",       "dos",
      "como",     "mas",   "foi",     "ao",       "ele",       "das",      "tem",
      "seu",      "sua",   "ou",      "ser",      "quando",    "muito",    "texto",
      "ficheiro", "chave", "palavra", "programa", "encriptar", "processo", "numero"};
  constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];
  std::mt19937 random(1);
  std::string text;
  std::string line;
  while (text.size() < kTextSize) {
    line.clear();
    if (longLines) {
      // Words while the line is under 60 bytes with its full stop, then
      // more while they fit under a length drawn from 60 to 90.
      const std::size_t longest = 60 + random() % 31;
      std::string word = kWords[random() % kWordCount];
      while (line.size() + 1 < 60 || line.size() + word.size() + 2 <= longest) {
        if (!line.empty()) line += ' ';
        line += word;
        word = kWords[random() % kWordCount];
      }
    } else {
      const std::size_t words = 6 + random() % 9;
      for (std::size_t w = 0; w < words; ++w) {
        if (w > 0) line += ' ';
        line += kWords[random() % kWordCount];
      }
    }
    text += line;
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

CipherKey benchmarkKey() { return cipherKeyOfText("12345"); }

Keystream startingKeystream() { return makeKeystream(benchmarkKey()); }

// A kernel started at the keystream of the benchmark's key, behind one
// call.
class StartedKernel {
 public:
  explicit StartedKernel(const BlockKernelEntry& kernel)
      : transform_(startBlockTransform(startingKeystream(), kernel)) {}
  std::size_t operator()(const unsigned char* in, std::size_t count, unsigned char* out) {
    return transformBlock(transform_, in, count, out).written;
  }
  // Writes the space of a word left open at the end, if there is one.
  std::size_t end(unsigned char* out) { return endBlockTransform(transform_, out); }

 private:
  BlockTransform transform_;
};

// One kernel over the whole text in blocks of the size the program reads,
// each block writing its result where its input lies in the output buffer.
// `makeKernel` gives the kernel started afresh.
void blockBenchmark(benchmark::State& state, const BlockKernelEntry& entry,
                    const std::string& source) {
  std::vector<unsigned char> in(source.begin(), source.end());
  in.resize(in.size() + kBlockInputSlack);
  std::vector<unsigned char> out(in.size() + kBlockOutputSlack);
  for (auto _ : state) {
    StartedKernel kernel(entry);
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
  const std::string text = ordinaryText("\n", false);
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
  const std::string text = ordinaryText("\n", false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(literalOracleRun(text, startingKeystream()).output.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTextSize));
}
BENCHMARK(BM_LiteralLoopText);

void BM_DeriveCipherKey(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(cipherKeyOfText("12147483647"));
}
BENCHMARK(BM_DeriveCipherKey);

// The result of `entry` over the whole of `source`, in the program's
// blocks, for the check that every kernel measured gives the bytes of the
// literal loop.
std::string resultOf(const BlockKernelEntry& entry, const std::string& source) {
  StartedKernel kernel(entry);
  std::vector<unsigned char> in(source.begin(), source.end());
  in.resize(in.size() + kBlockInputSlack);
  std::vector<unsigned char> out(kWordLoopBlock + kBlockOutputSlack);
  std::string result;
  for (std::size_t at = 0; at < source.size(); at += kWordLoopBlock) {
    const std::size_t count = std::min(kWordLoopBlock, source.size() - at);
    const std::size_t written = kernel(in.data() + at, count, out.data());
    result.append(reinterpret_cast<const char*>(out.data()), written);
  }
  result.append(reinterpret_cast<const char*>(out.data()), kernel.end(out.data()));
  return result;
}

struct NamedInput {
  const char* name;
  std::string text;
};

// The kernels that this processor runs.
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
double fastestPass(const BlockKernelEntry& entry, const std::vector<unsigned char>& in,
                   std::vector<unsigned char>& out, std::size_t passes) {
  double fastest = 0;
  std::size_t written = 0;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    StartedKernel kernel(entry);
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

// An input laid out for the kernels, with room for the slack that they
// may read or write past a block.
struct PairBuffers {
  std::vector<unsigned char> in;
  std::vector<unsigned char> out;
};

PairBuffers pairBuffersFor(const std::string& text) {
  const std::size_t slack = std::max(kBlockInputSlack, kBlockOutputSlack);
  PairBuffers buffers;
  buffers.in.assign(text.begin(), text.end());
  buffers.in.resize(text.size() + slack);
  buffers.out.resize(text.size() + slack);
  return buffers;
}

// Times each kernel that the processor runs against the portable kernel,
// in `pairs` pairs per input; prints the kernel that the program takes here
// on a first line of its own, then "kernel input pair kernel_s portable_s
// passes bytes" per pair: the seconds of the fastest pass of each side over
// `bytes`. Each side of a pair makes as many passes over the input as take
// the kernel about 20 ms, so that the two sides of a pair lie close
// together in time.
void timeKernelPairs(const NamedInput* inputs, std::size_t inputCount, int pairs) {
  const BlockKernelEntry& portable = *compiledBlockKernels().front();
  std::printf("# kernel chosen here: %s\n", fastestBlockKernel().name);
  std::printf("kernel\tinput\tpair\tkernel_s\tportable_s\tpasses\tbytes\n");
  for (const BlockKernelEntry* kernel : runnableKernels()) {
    for (std::size_t i = 0; i < inputCount; ++i) {
      PairBuffers buffers = pairBuffersFor(inputs[i].text);
      // One untimed pass of each warms the caches and gives the size of a
      // side.
      const double once = fastestPass(*kernel, buffers.in, buffers.out, 1);
      fastestPass(portable, buffers.in, buffers.out, 1);
      const auto passes = static_cast<std::size_t>(std::max(1.0, 0.02 / std::max(once, 1e-9)));
      for (int pair = 0; pair < pairs; ++pair) {
        double kernelSeconds = 0;
        double portableSeconds = 0;
        for (int side = 0; side < 2; ++side) {
          if ((side == 0) == (pair % 2 == 0)) {
            kernelSeconds = fastestPass(*kernel, buffers.in, buffers.out, passes);
          } else {
            portableSeconds = fastestPass(portable, buffers.in, buffers.out, passes);
          }
        }
        std::printf("%s\t%s\t%d\t%.9f\t%.9f\t%zu\t%zu\n", kernel->name, inputs[i].name, pair,
                    kernelSeconds, portableSeconds, passes, kTextSize);
      }
      std::fflush(stdout);
    }
  }
}

}  // namespace

// Takes `flag` and its value off the front of the arguments, if it is
// there, into `value`.
bool takeFlag(int& argc, char**& argv, const std::string& flag, std::string& value) {
  if (argc < 2 || std::string(argv[1]).compare(0, flag.size(), flag) != 0) return false;
  value = argv[1] + flag.size();
  argv[1] = argv[0];
  --argc;
  ++argv;
  return true;
}

int main(int argc, char** argv) {
  std::string cap;
  if (takeFlag(argc, argv, "--kernel-cap=", cap) && !capBlockKernels(cap.c_str())) {
    std::fprintf(stderr, "--kernel-cap takes the name of a kernel of this build\n");
    return 2;
  }
  const NamedInput inputs[] = {{"text", ordinaryText("\n", false)},
                               {"crlf", ordinaryText("\r\n", false)},
                               {"nospace", textWithoutWhiteSpace()},
                               {"longtext", ordinaryText("\n", true)},
                               {"longcrlf", ordinaryText("\r\n", true)}};
  // A kernel that gave other bytes than the literal loop would be measured
  // doing something else: stop before any figure.
  for (const NamedInput& input : inputs) {
    const std::string expected = literalOracleRun(input.text, startingKeystream()).output;
    for (const BlockKernelEntry* kernel : runnableKernels()) {
      if (resultOf(*kernel, input.text) != expected) {
        std::fprintf(stderr, "kernel %s gives other bytes than the literal loop on %s\n",
                     kernel->name, input.name);
        return 1;
      }
    }
  }
  for (const BlockKernelEntry* kernel : runnableKernels()) {
    for (const NamedInput& input : inputs) {
      const std::string& text = input.text;
      benchmark::RegisterBenchmark(
          (std::string("BM_Block/") + kernel->name + "/" + input.name).c_str(),
          [kernel, &text](benchmark::State& s) { blockBenchmark(s, *kernel, text); });
    }
  }
  std::string pairsValue;
  if (takeFlag(argc, argv, "--kernel-pairs=", pairsValue)) {
    const int pairs = std::atoi(pairsValue.c_str());
    if (pairs < 1) {
      std::fprintf(stderr, "--kernel-pairs takes a number of pairs of at least 1\n");
      return 2;
    }
    timeKernelPairs(inputs, sizeof inputs / sizeof inputs[0], pairs);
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
