#include "app/word_loop.h"

#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

#include "app/word_scan.h"

#if defined(__SSE2__) && defined(__GNUC__)
#include <tmmintrin.h>
#endif

namespace {

// Output goes to the file in whole multiples of this many bytes, but for
// its end.
constexpr std::size_t kWriteUnit = 64 * 1024;

// The operating system copies file data to and from page-aligned buffers
// markedly faster on some processors.
constexpr std::size_t kPage = 4096;

unsigned char* pageAligned(std::vector<unsigned char>& space) {
  const auto address = reinterpret_cast<std::uintptr_t>(space.data());
  return space.data() + (kPage - address % kPage) % kPage;
}

// How many of the `count` bytes at `bytes` read back as the end of a word
// or of the file. Reads up to kScanWidth bytes past `count`.
std::size_t separatorsIn(const unsigned char* bytes, std::size_t count, bool byte26EndsReading) {
  std::size_t found = 0;
  for (std::size_t at = 0; at < count; at += kScanWidth) {
    std::uint64_t mask = whiteSpaceMask(bytes + at);
    if (byte26EndsReading) mask |= byteMask(bytes + at, 26);
    if (count - at < kScanWidth) mask &= (std::uint64_t{1} << (count - at)) - 1;
    found += bitCount(mask);
  }
  return found;
}

}  // namespace

std::size_t transformBlockPortable(const unsigned char* in, std::size_t count, unsigned char* out,
                                   WordScanState& scan, const KeystreamTable& table,
                                   KeystreamCursor& cursor) {
  // Locals, because stores through `out` could otherwise alias the
  // caller's objects and force them to be reloaded for every word.
  KeystreamCursor local = cursor;
  std::size_t ended = 0;
  std::size_t written = 0;
  std::size_t wordStart = 0;
  bool inWord = scan.inWord;
  // Whether the byte before the current 64 is white space; a block that
  // starts inside a word continues it.
  std::uint64_t previousWhite = inWord ? 0 : 1;
  for (std::size_t at = 0; at < count; at += kScanWidth) {
    const std::uint64_t white = whiteSpaceMask(in + at);
    // A bit for each byte that starts a word or starts a run of white space.
    std::uint64_t changes = white ^ ((white << 1) | previousWhite);
    previousWhite = white >> 63;
    if (count - at < kScanWidth) changes &= (std::uint64_t{1} << (count - at)) - 1;
    // The boundaries first, then the words between them in pairs, so that
    // the loop over words does not branch on which kind each boundary is.
    std::size_t boundaries[kScanWidth];
    std::size_t found = 0;
    for (; changes != 0; changes &= changes - 1) boundaries[found++] = at + lowestBit(changes);
    std::size_t next = 0;
    if (inWord && found > 0) {
      const std::size_t length = boundaries[0] - wordStart;
      applyKeyBytesPadded(table, local, in + wordStart, out + written, length);
      written += length;
      out[written++] = ' ';
      ++ended;
      next = 1;
    }
    for (; next + 1 < found; next += 2) {
      const std::size_t start = boundaries[next];
      const std::size_t length = boundaries[next + 1] - start;
      applyKeyBytesPadded(table, local, in + start, out + written, length);
      written += length;
      out[written++] = ' ';
      ++ended;
    }
    if (next < found) {
      wordStart = boundaries[next];
      inWord = true;
    } else if (found > 0) {
      inWord = false;
    }
  }
  if (inWord) {
    // The word runs on into the next block: what it has here goes out now,
    // its space when it ends.
    applyKeyBytesPadded(table, local, in + wordStart, out + written, count - wordStart);
    written += count - wordStart;
  }
  scan.inWord = inWord;
  // Every separator beyond the spaces written after words is a
  // transformed character.
  if (!scan.producedSeparator && separatorsIn(out, written, scan.byte26EndsReading) > ended) {
    scan.producedSeparator = true;
  }
  cursor = local;
  return written;
}

#if defined(__SSE2__) && defined(__GNUC__)

namespace {

// Lookup tables for the SSSE3 kernel, indexed by the mask of one half (8
// bytes) of a 16-byte chunk.
struct ChunkTables {
  // For each lane, how many set bits of the mask lie below it.
  std::uint64_t rank[256];
  // The lanes of the set bits, in order, then lanes that shuffle in 0; and
  // the same for the upper half, lanes 8 to 15.
  std::uint64_t pack[256];
  std::uint64_t packUpper[256];
};

constexpr ChunkTables makeChunkTables() {
  ChunkTables tables{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    std::uint64_t rank = 0;
    std::uint64_t pack = 0;
    unsigned set = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      rank |= std::uint64_t{set} << (8 * lane);
      if ((mask >> lane) & 1) pack |= std::uint64_t{lane} << (8 * set++);
    }
    for (unsigned lane = set; lane < 8; ++lane) pack |= std::uint64_t{0x80} << (8 * lane);
    tables.rank[mask] = rank;
    tables.pack[mask] = pack;
    tables.packUpper[mask] = pack + 0x0808080808080808u;
  }
  return tables;
}

constexpr ChunkTables kChunkTables = makeChunkTables();

// A vector of the two halves given.
__m128i vectorOf(std::uint64_t upper, std::uint64_t lower) {
  return _mm_set_epi64x(static_cast<long long>(upper), static_cast<long long>(lower));
}

// A bit for each of the 16 bytes that is white space or `alsoEnds`.
std::uint32_t separatorBits(__m128i bytes, __m128i alsoEnds) {
  const __m128i lanes = _mm_or_si128(whiteSpaceLanes(bytes), _mm_cmpeq_epi8(bytes, alsoEnds));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes));
}

// Sixteen bytes at a time and no branch per word: the key bytes are spread
// over the word characters of a chunk with one shuffle, white space that
// ends a word becomes the space, and the white space that is dropped, when
// there is some, is packed out with a second shuffle.
__attribute__((target("ssse3,popcnt"))) std::size_t transformBlockSsse3(
    const unsigned char* in, std::size_t count, unsigned char* out, WordScanState& scan,
    const KeystreamTable& table, KeystreamCursor& cursor) {
  const std::uint8_t* keyBytes = table.keyBytes.data();
  const std::size_t cycle = table.cycle;
  std::size_t position = cursor.position;
  const __m128i shift = _mm_set1_epi8(static_cast<char>(cursor.shift));
  const __m128i space = _mm_set1_epi8(' ');
  // The one byte besides white space that a transformed character must not
  // be; a second space where byte 26 ends nothing.
  const __m128i alsoEnds = _mm_set1_epi8(scan.byte26EndsReading ? 26 : ' ');
  std::uint32_t separators = 0;
  constexpr std::uint64_t kEachLane = 0x0101010101010101u;
  std::uint32_t previousWhite = scan.inWord ? 0 : 1;
  std::size_t written = 0;
  for (std::size_t at = 0; at < count; at += 16) {
    const std::size_t left = count - at;
    const std::uint32_t valid = left >= 16 ? 0xFFFFu : (1u << left) - 1;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
    const __m128i white = whiteSpaceLanes(bytes);
    const std::uint32_t whiteBits = static_cast<std::uint32_t>(_mm_movemask_epi8(white)) & valid;
    const __m128i keys =
        _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(keyBytes + position)), shift);
    if (whiteBits == 0 && left >= 16) {
      // Sixteen characters of one word: nothing to spread or pack.
      const __m128i result = _mm_xor_si128(bytes, keys);
      separators |= separatorBits(result, alsoEnds);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), result);
      written += 16;
      position += 16;
      if (position >= cycle) position -= cycle;
      previousWhite = 0;
      continue;
    }
    const std::uint32_t wordBits = ~whiteBits & valid;
    // White space right after white space (or at the start of the text) is
    // dropped; the rest ends a word and becomes its space.
    const std::uint32_t dropped = whiteBits & ((whiteBits << 1) | previousWhite);
    const std::uint32_t kept = valid & ~dropped;
    previousWhite = (whiteBits >> (left >= 16 ? 15 : left - 1)) & 1;

    const std::uint32_t wordLow = wordBits & 0xFF;
    const std::uint32_t wordHigh = wordBits >> 8;
    // The upper half takes the key bytes that follow those of the lower.
    const std::uint64_t upperRanks =
        kChunkTables.rank[wordHigh] +
        static_cast<std::uint64_t>(__builtin_popcount(wordLow)) * kEachLane;
    const __m128i spread = _mm_shuffle_epi8(keys, vectorOf(upperRanks, kChunkTables.rank[wordLow]));
    const __m128i result = _mm_xor_si128(bytes, spread);
    separators |= separatorBits(result, alsoEnds) & wordBits;
    const __m128i combined =
        _mm_or_si128(_mm_and_si128(white, space), _mm_andnot_si128(white, result));

    if (dropped == 0) {
      // Each white space of the chunk ends a word: nothing to pack out.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), combined);
      written += left >= 16 ? 16 : left;
    } else {
      const std::uint32_t keptLow = kept & 0xFF;
      const std::uint32_t keptHigh = kept >> 8;
      const __m128i packed = _mm_shuffle_epi8(
          combined, vectorOf(kChunkTables.packUpper[keptHigh], kChunkTables.pack[keptLow]));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + written), packed);
      written += static_cast<std::size_t>(__builtin_popcount(keptLow));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + written), _mm_srli_si128(packed, 8));
      written += static_cast<std::size_t>(__builtin_popcount(keptHigh));
    }

    position += static_cast<std::size_t>(__builtin_popcount(wordBits));
    if (position >= cycle) position -= cycle;
  }
  scan.inWord = count > 0 ? previousWhite == 0 : scan.inWord;
  if (separators != 0) scan.producedSeparator = true;
  cursor.position = position;
  return written;
}

}  // namespace

std::size_t transformBlock(const unsigned char* in, std::size_t count, unsigned char* out,
                           WordScanState& scan, const KeystreamTable& table,
                           KeystreamCursor& cursor) {
  if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt")) {
    return transformBlockSsse3(in, count, out, scan, table, cursor);
  }
  return transformBlockPortable(in, count, out, scan, table, cursor);
}

#else

std::size_t transformBlock(const unsigned char* in, std::size_t count, unsigned char* out,
                           WordScanState& scan, const KeystreamTable& table,
                           KeystreamCursor& cursor) {
  return transformBlockPortable(in, count, out, scan, table, cursor);
}

#endif

WordLoopResult transformWords(std::istream& input, std::ostream& output, Keystream& keystream,
                              bool byte26EndsReading, std::size_t blockSize,
                              const std::function<void(std::uint64_t)>& onBlock) {
  WordLoopResult result;
  const KeystreamTable table = makeKeystreamTable(keystream.span);
  KeystreamCursor cursor;
  if (!findKeystreamCursor(table, keystream, cursor)) return result;

  // Room past the end of each block for the scan to read a whole 64 bytes,
  // and in the output for what waits to make up a whole write.
  std::vector<unsigned char> inSpace(kPage + blockSize + kScanWidth);
  std::vector<unsigned char> outSpace(kPage + kWriteUnit + blockSize + kScanWidth);
  unsigned char* const in = pageAligned(inSpace);
  unsigned char* const out = pageAligned(outSpace);
  std::size_t pending = 0;
  WordScanState scan;
  scan.byte26EndsReading = byte26EndsReading;
  std::uint64_t consumed = 0;
  const auto size = static_cast<std::streamsize>(blockSize);
  while (input.read(reinterpret_cast<char*>(in), size) || input.gcount() > 0) {
    const auto count = static_cast<std::size_t>(input.gcount());
    pending += transformBlock(in, count, out + pending, scan, table, cursor);
    // Whole units only, so that every write starts and ends on a page of
    // the file; the rest waits at the front of the buffer.
    const std::size_t ready = pending - pending % kWriteUnit;
    if (ready > 0) {
      output.write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(ready));
      // Nothing read from here on could reach the file.
      if (!output) return result;
      std::memmove(out, out + ready, pending - ready);
      pending -= ready;
    }
    keystreamAtCursor(table, cursor, keystream);
    consumed += count;
    if (onBlock) onBlock(consumed);
  }
  if (scan.inWord) out[pending++] = ' ';
  output.write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(pending));
  result.producedSeparator = scan.producedSeparator;
  return result;
}
