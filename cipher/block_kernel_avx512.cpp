// The AVX-512 kernel, 64 bytes at a time: the key bytes are spread onto the
// word characters of a chunk with an expand and the kept bytes packed
// together with a compress. Both stay in registers, as the compress that
// stores to memory is slow on some processors.

#include "cipher/block_kernel.h"

#if VALDRIN_X86_KERNELS

#include <immintrin.h>

#include "cipher/block_kernel_common.h"

#define VALDRIN_AVX512_FEATURES "avx512f,avx512bw,avx512vbmi2,popcnt"
#define VALDRIN_AVX512 __attribute__((target(VALDRIN_AVX512_FEATURES)))
#define VALDRIN_AVX512_INLINE __attribute__((target(VALDRIN_AVX512_FEATURES), always_inline)) inline

namespace {

VALDRIN_AVX512_INLINE __m512i set1(int value) { return _mm512_set1_epi8(static_cast<char>(value)); }

// A bit for each of the 64 bytes that is white space.
VALDRIN_AVX512_INLINE std::uint64_t whiteSpaceBits(__m512i bytes) {
  // Bytes 9 to 13 become 0 to 4, and everything else wraps above 4.
  const __m512i fromTab = _mm512_sub_epi8(bytes, set1(9));
  return _mm512_cmple_epu8_mask(fromTab, set1(4)) | _mm512_cmpeq_epi8_mask(bytes, set1(' '));
}

VALDRIN_AVX512_INLINE __m512i lookupOf(const std::uint8_t* table) {
  const __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table));
  return _mm512_maskz_broadcast_i32x4(0xFFFF, lane);
}

// What the chunks of a block share and carry.
struct Chunks {
  KeyWalk walk;
  // The separator lookups of block_kernel_common.h in every lane.
  __m512i lowLookup;
  __m512i highLookup;
  // Nonzero in a lane where some transformed character was a separator.
  __m512i separators;
  std::uint64_t previousWhite;
  std::size_t written;
};

// One chunk of 64 bytes at `from`, of which the first `left` count (all of
// them when `kFull`).
template <bool kFull>
VALDRIN_AVX512_INLINE void transformChunk(Chunks& chunks, const unsigned char* from,
                                          std::size_t left, unsigned char* out) {
  const std::uint64_t valid = kFull ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
  const __m512i bytes = _mm512_loadu_si512(from);
  const std::uint64_t white = whiteSpaceBits(bytes) & valid;
  const __m512i keys = _mm512_loadu_si512(keyBytesAhead(chunks.walk));
  const std::uint64_t word = ~white & valid;
  // A word that fills the whole chunk needs no expand.
  const __m512i spread = kFull && white == 0 ? keys : _mm512_maskz_expand_epi8(word, keys);
  const __m512i result = _mm512_xor_si512(bytes, spread);
  const __m512i nibble = set1(0x0F);
  const __m512i low =
      _mm512_maskz_shuffle_epi8(word, chunks.lowLookup, _mm512_and_si512(result, nibble));
  const __m512i high = _mm512_shuffle_epi8(chunks.highLookup,
                                           _mm512_and_si512(_mm512_srli_epi16(result, 4), nibble));
  // separators | (low & high)
  chunks.separators = _mm512_ternarylogic_epi32(chunks.separators, low, high, 0xF8);

  // White space right after white space (or at the start of the text) is
  // dropped; the rest ends a word and becomes its space.
  const std::uint64_t dropped = white & ((white << 1) | chunks.previousWhite);
  chunks.previousWhite = (white >> (kFull ? 63 : left - 1)) & 1;
  const __m512i combined = _mm512_mask_blend_epi8(white, result, set1(' '));
  unsigned char* to = out + chunks.written;
  if (dropped == 0) {
    // Each white space of the chunk ends a word: nothing to pack out.
    _mm512_storeu_si512(to, combined);
    chunks.written += kFull ? 64 : left;
  } else {
    const std::uint64_t kept = valid & ~dropped;
    _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(kept, combined));
    chunks.written += static_cast<std::size_t>(__builtin_popcountll(kept));
  }
  stepKeyWalk(chunks.walk, static_cast<std::size_t>(__builtin_popcountll(word)));
}

VALDRIN_AVX512 BlockResult transformBlockAvx512(BlockTransform& transform, const unsigned char* in,
                                                std::size_t count, unsigned char* out) {
  Chunks chunks;
  chunks.walk = startKeyWalk(transform);
  chunks.lowLookup = lookupOf(kSeparatorLow[transform.byte26EndsReading ? 1 : 0]);
  chunks.highLookup = lookupOf(kSeparatorHigh);
  chunks.separators = _mm512_setzero_si512();
  chunks.previousWhite = transform.carry.inWord ? 0 : 1;
  chunks.written = 0;
  std::size_t at = 0;
  for (; count - at >= 64; at += 64) transformChunk<true>(chunks, in + at, 64, out);
  if (at < count) transformChunk<false>(chunks, in + at, count - at, out);
  return finishBlock(transform, chunks.walk, count, chunks.previousWhite == 0, chunks.written,
                     _mm512_test_epi8_mask(chunks.separators, chunks.separators) != 0);
}

}  // namespace

extern const BlockKernelEntry kBlockKernelAvx512 = {"avx512", VALDRIN_AVX512_FEATURES,
                                                    transformBlockAvx512};

#endif  // VALDRIN_X86_KERNELS
