// The AVX-512 kernel, 64 bytes at a time: the key bytes are spread onto the
// word characters of a chunk with an expand and the kept bytes packed
// together with a compress. Both stay in registers, as the compress that
// stores to memory is slow on some processors.

#include "cipher/block_transform.h"

#if VALDRIN_X86_KERNELS

#include <immintrin.h>

#define VALDRIN_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt")))

namespace {

// A bit for each of the 64 bytes that is white space.
VALDRIN_AVX512 std::uint64_t whiteSpaceBits(__m512i bytes) {
  // Bytes 9 to 13 become 0 to 4, and everything else wraps above 4.
  const __m512i fromTab = _mm512_sub_epi8(bytes, _mm512_set1_epi8(9));
  return _mm512_cmple_epu8_mask(fromTab, _mm512_set1_epi8(4)) |
         _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(' '));
}

// A bit for each of the 64 bytes that is white space or `alsoEnds`.
VALDRIN_AVX512 std::uint64_t separatorBits(__m512i bytes, __m512i alsoEnds) {
  return whiteSpaceBits(bytes) | _mm512_cmpeq_epi8_mask(bytes, alsoEnds);
}

VALDRIN_AVX512 std::size_t bitCount(std::uint64_t bits) {
  return static_cast<std::size_t>(__builtin_popcountll(bits));
}

}  // namespace

VALDRIN_AVX512 BlockResult transformBlockAvx512(const unsigned char* in, std::size_t count,
                                                unsigned char* out, bool byte26EndsReading,
                                                const KeystreamTable& table, BlockCarry& carry) {
  KeyWalk walk = startKeyWalk(table, carry.cursor);
  const __m512i shift = _mm512_set1_epi8(static_cast<char>(walk.shift));
  const __m512i space = _mm512_set1_epi8(' ');
  // The one byte besides white space that a transformed character must not
  // be; a second space where byte 26 ends nothing.
  const __m512i alsoEnds = _mm512_set1_epi8(byte26EndsReading ? 26 : ' ');
  std::uint64_t separators = 0;
  std::uint64_t previousWhite = carry.inWord ? 0 : 1;
  std::size_t written = 0;
  for (std::size_t at = 0; at < count; at += 64) {
    const std::size_t left = count - at;
    const std::uint64_t valid = left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
    const __m512i bytes = _mm512_loadu_si512(in + at);
    const std::uint64_t white = whiteSpaceBits(bytes) & valid;
    const __m512i keys = _mm512_add_epi8(_mm512_loadu_si512(keyBytesAhead(walk)), shift);
    if (white == 0 && left >= 64) {
      // Sixty-four characters of one word: nothing to spread or pack.
      const __m512i result = _mm512_xor_si512(bytes, keys);
      separators |= separatorBits(result, alsoEnds);
      _mm512_storeu_si512(out + written, result);
      written += 64;
      stepKeyWalk(walk, 64);
      previousWhite = 0;
      continue;
    }
    const std::uint64_t word = ~white & valid;
    // White space right after white space (or at the start of the text) is
    // dropped; the rest ends a word and becomes its space.
    const std::uint64_t dropped = white & ((white << 1) | previousWhite);
    previousWhite = (white >> (left >= 64 ? 63 : left - 1)) & 1;

    const __m512i result = _mm512_xor_si512(bytes, _mm512_maskz_expand_epi8(word, keys));
    separators |= separatorBits(result, alsoEnds) & word;
    const __m512i combined = _mm512_mask_blend_epi8(white, result, space);
    if (dropped == 0) {
      // Each white space of the chunk ends a word: nothing to pack out.
      _mm512_storeu_si512(out + written, combined);
      written += left >= 64 ? 64 : left;
    } else {
      const std::uint64_t kept = valid & ~dropped;
      _mm512_storeu_si512(out + written, _mm512_maskz_compress_epi8(kept, combined));
      written += bitCount(kept);
    }
    stepKeyWalk(walk, bitCount(word));
  }
  if (count > 0) carry.inWord = previousWhite == 0;
  endKeyWalk(walk, carry.cursor);
  BlockResult block;
  block.written = written;
  block.producedSeparator = separators != 0;
  return block;
}

#endif  // VALDRIN_X86_KERNELS
