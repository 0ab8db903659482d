// Throughput in memory of each kernel of the block transform that the
// processor can run (BM_Block/<kernel>/<input>), of the baseline copies of
// the kernels as they were before they were rebuilt (BM_Baseline/<kernel>/
// <input>, bench/baseline/), of the whole word loop over streams in memory,
// and of the literal loop of one formatted extraction and one keystream
// step per character. The inputs: ordinary text with LF line ends
// ("text"), the same with CR LF line ends ("crlf"), and bytes with no
// white space at all ("nospace").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/word_loop.h"
#include "bench/baseline/kernels.h"
#include "cipher/block_transform.h"
#include "cipher/keystream.h"
#include "cipher/literal_word_loop.h"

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

Keystream startingKeystream() {
  CipherKey key;
  deriveCipherKey("12345", key);
  return makeKeystream(key);
}

// One kernel over the whole text in blocks of the size the program reads,
// each block writing its result where its input lies in the output buffer.
// `Table` and `Carry` are the kernel's own: today's or the baseline's.
template <typename Table, typename Carry, typename Kernel>
void blockBenchmark(benchmark::State& state, Kernel kernel, const Table& table,
                    const std::string& source, std::size_t inputSlack, std::size_t outputSlack) {
  std::vector<unsigned char> in(source.begin(), source.end());
  in.resize(in.size() + inputSlack);
  std::vector<unsigned char> out(in.size() + outputSlack);
  for (auto _ : state) {
    Carry carry;
    std::size_t written = 0;
    for (std::size_t at = 0; at < kTextSize; at += kWordLoopBlock) {
      written +=
          kernel(in.data() + at, kWordLoopBlock, out.data() + at, false, table, carry).written;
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
    transformWords(input, output, keystream, false);
    benchmark::DoNotOptimize(output.str().size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTextSize));
}
BENCHMARK(BM_WordLoopText);

void BM_LiteralLoopText(benchmark::State& state) {
  const std::string text = ordinaryText();
  for (auto _ : state) {
    benchmark::DoNotOptimize(literalWordLoop(text, startingKeystream(), false).output.size());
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

// The result of one kernel over the whole of `source`, in the program's
// blocks, for the check that every kernel measured gives the same bytes.
template <typename Carry, typename Table, typename Kernel>
std::string resultOf(Kernel kernel, const Table& table, const std::string& source,
                     std::size_t inputSlack, std::size_t outputSlack) {
  std::vector<unsigned char> in(source.begin(), source.end());
  in.resize(in.size() + inputSlack);
  std::vector<unsigned char> out(kWordLoopBlock + outputSlack);
  std::string result;
  Carry carry;
  for (std::size_t at = 0; at < source.size(); at += kWordLoopBlock) {
    const std::size_t count = std::min(kWordLoopBlock, source.size() - at);
    const std::size_t written =
        kernel(in.data() + at, count, out.data(), false, table, carry).written;
    result.append(reinterpret_cast<const char*>(out.data()), written);
  }
  return result;
}

struct NamedInput {
  const char* name;
  std::string text;
};

}  // namespace

int main(int argc, char** argv) {
  const NamedInput inputs[] = {{"text", ordinaryText()},
                               {"crlf", ordinaryText("\r\n")},
                               {"nospace", textWithoutWhiteSpace()}};
  const KeystreamTable table = makeKeystreamTable(1);
  const baseline::KeystreamTable baselineTable = baseline::makeKeystreamTable(1);
  // A kernel that gave other bytes than the baseline's portable kernel
  // would be measured doing something else: stop before any figure.
  for (const NamedInput& input : inputs) {
    const std::string expected =
        resultOf<baseline::BlockCarry>(baseline::transformBlockPortable, baselineTable, input.text,
                                       baseline::kBlockInputSlack, baseline::kBlockOutputSlack);
    for (const NamedBlockKernel& named : runnableBlockKernels()) {
      if (resultOf<BlockCarry>(named.kernel, table, input.text, kBlockInputSlack,
                               kBlockOutputSlack) != expected) {
        std::fprintf(stderr, "kernel %s gives other bytes than the baseline on %s\n", named.name,
                     input.name);
        return 1;
      }
    }
    for (const baseline::NamedKernel& named : baseline::runnableKernels()) {
      if (resultOf<baseline::BlockCarry>(named.kernel, baselineTable, input.text,
                                         baseline::kBlockInputSlack,
                                         baseline::kBlockOutputSlack) != expected) {
        std::fprintf(stderr, "baseline kernel %s gives other bytes on %s\n", named.name,
                     input.name);
        return 1;
      }
    }
  }
  for (const NamedBlockKernel& named : runnableBlockKernels()) {
    for (const NamedInput& input : inputs) {
      const BlockKernel kernel = named.kernel;
      const std::string& text = input.text;
      benchmark::RegisterBenchmark(
          (std::string("BM_Block/") + named.name + "/" + input.name).c_str(),
          [kernel, &table, &text](benchmark::State& s) {
            blockBenchmark<KeystreamTable, BlockCarry>(s, kernel, table, text, kBlockInputSlack,
                                                       kBlockOutputSlack);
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
            blockBenchmark<baseline::KeystreamTable, baseline::BlockCarry>(
                s, kernel, baselineTable, text, baseline::kBlockInputSlack,
                baseline::kBlockOutputSlack);
          });
    }
  }
  // The kernel that the program takes on this processor, for the report.
  benchmark::AddCustomContext("kernel_chosen", runnableBlockKernels().back().name);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
