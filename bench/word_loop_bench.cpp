// Throughput of the scan, the key-byte combination and the whole word loop,
// against the literal loop of one formatted extraction and one keystream
// step per character.

#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/word_loop.h"
#include "app/word_loop_model.h"
#include "app/word_scan.h"
#include "cipher/keystream.h"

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

void BM_WhiteSpaceScan(benchmark::State& state) {
  std::string text = ordinaryText();
  text.resize(text.size() + kScanWidth);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) {
    std::uint64_t found = 0;
    for (std::size_t at = 0; at < kTextSize; at += kScanWidth) found += whiteSpaceMask(bytes + at);
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextSize));
}
BENCHMARK(BM_WhiteSpaceScan);

void BM_ApplyKeyBytes(benchmark::State& state) {
  const KeystreamTable table = makeKeystreamTable(1);
  std::vector<unsigned char> in(kTextSize + 16, 'a');
  std::vector<unsigned char> out(kTextSize + 16);
  KeystreamCursor cursor;
  for (auto _ : state) {
    applyKeyBytesPadded(table, cursor, in.data(), out.data(), kTextSize);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextSize));
}
BENCHMARK(BM_ApplyKeyBytes);

void blockBenchmark(benchmark::State& state, const std::string& source) {
  std::vector<unsigned char> in(source.begin(), source.end());
  in.resize(in.size() + kScanWidth);
  std::vector<unsigned char> out(in.size());
  const KeystreamTable table = makeKeystreamTable(1);
  for (auto _ : state) {
    KeystreamCursor cursor;
    WordScanState scan;
    std::size_t written = 0;
    for (std::size_t at = 0; at < kTextSize; at += kWordLoopBlock) {
      written +=
          transformBlock(in.data() + at, kWordLoopBlock, out.data() + at, scan, table, cursor);
    }
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTextSize));
}

void BM_TransformBlockText(benchmark::State& state) { blockBenchmark(state, ordinaryText()); }
BENCHMARK(BM_TransformBlockText);

void BM_TransformBlockNoWhiteSpace(benchmark::State& state) {
  blockBenchmark(state, textWithoutWhiteSpace());
}
BENCHMARK(BM_TransformBlockNoWhiteSpace);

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
    benchmark::DoNotOptimize(literalWordLoop(text, startingKeystream(), false).output.size());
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

BENCHMARK_MAIN();
