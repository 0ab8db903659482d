// Throughput in memory of each kernel of the block transform that the
// processor can run (BM_Block/<kernel>/<text>), of the whole word loop over
// streams in memory, and of the literal loop of one formatted extraction
// and one keystream step per character.

#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/word_loop.h"
#include "cipher/block_kernel.h"
#include "cipher/block_transform.h"
#include "cipher/character_class.h"
#include "cipher/keystream.h"
#include "cipher/literal_oracle_testing.h"

namespace {

constexpr std::size_t kTextSize = 8 * 1024 * 1024;

// Lines of short Portuguese words, like the text the program is used on.
std::string ordinaryText() {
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
    text += ".\n";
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
void blockBenchmark(benchmark::State& state, const BlockKernelEntry& kernel,
                    const std::string& source) {
  std::vector<unsigned char> in(source.begin(), source.end());
  in.resize(in.size() + kBlockInputSlack);
  std::vector<unsigned char> out(in.size() + kBlockOutputSlack);
  for (auto _ : state) {
    BlockTransform transform = startBlockTransform(startingKeystream(), false, kernel);
    std::size_t written = 0;
    for (std::size_t at = 0; at < kTextSize; at += kWordLoopBlock) {
      written += transformBlock(transform, in.data() + at, kWordLoopBlock, out.data() + at).written;
    }
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextSize));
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
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextSize));
}
BENCHMARK(BM_WordLoopText);

void BM_LiteralLoopText(benchmark::State& state) {
  const std::string text = ordinaryText();
  for (auto _ : state) {
    benchmark::DoNotOptimize(literalOracleRun(text, startingKeystream(), false).output.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextSize));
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

}  // namespace

int main(int argc, char** argv) {
  const std::string text = ordinaryText();
  const std::string noWhiteSpace = textWithoutWhiteSpace();
  for (const BlockKernelEntry* kernel : compiledBlockKernels()) {
    if (!processorRunsKernel(*kernel)) continue;
    const std::string name = std::string("BM_Block/") + kernel->name;
    benchmark::RegisterBenchmark((name + "/text").c_str(), [kernel, &text](benchmark::State& s) {
      blockBenchmark(s, *kernel, text);
    });
    benchmark::RegisterBenchmark(
        (name + "/nospace").c_str(),
        [kernel, &noWhiteSpace](benchmark::State& s) { blockBenchmark(s, *kernel, noWhiteSpace); });
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
