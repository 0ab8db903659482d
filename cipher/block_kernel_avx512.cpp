// The AVX-512 kernel, 64 bytes at a time: the key bytes are spread onto the
// word characters of a chunk with an expand and the kept bytes packed
// together with a compress. Both stay in registers, as the compress that
// stores to memory is slow on some processors. White space and the
// separators among the results are found as in the SSSE3 and AVX2
// kernels (cipher/block_kernel_x86.h), with one shuffle and one compare
// each. Of the two forms of a chunk, the block takes the one that suits
// the text as the last block found it (transformChunk).

#include "cipher/block_kernel.h"

#if VALDRIN_X86_KERNELS

#include <immintrin.h>

#include "cipher/block_kernel_x86.h"

#define VALDRIN_AVX512_FEATURES "avx512f,avx512bw,avx512vbmi2,popcnt"
#define VALDRIN_AVX512 __attribute__((target(VALDRIN_AVX512_FEATURES)))
#define VALDRIN_AVX512_INLINE __attribute__((target(VALDRIN_AVX512_FEATURES), always_inline)) inline

namespace {

VALDRIN_AVX512_INLINE __m512i set1(int value) { return _mm512_set1_epi8(static_cast<char>(value)); }

// A bit for each lane of `bytes`, of those that `lanes` marks, whose byte
// is white space.
VALDRIN_AVX512_INLINE std::uint64_t whiteBitsOf(std::uint64_t lanes, __m512i bytes,
                                                __m512i lookup) {
  return _mm512_mask_cmpeq_epi8_mask(lanes, _mm512_shuffle_epi8(lookup, bytes), bytes);
}

// The same for a separator: white space or byte 26.
VALDRIN_AVX512_INLINE std::uint64_t separatorBitsOf(std::uint64_t lanes, __m512i bytes,
                                                    __m512i lookup) {
  return whiteBitsOf(lanes, bytes, lookup) | _mm512_mask_cmpeq_epi8_mask(lanes, bytes, set1(26));
}

// What the chunks of a block share and carry.
struct ChunkCarry {
  KeyWalk walk;
  // kWhiteByLowHalf in every 16 lanes.
  __m512i whiteLookup;
  // A bit for each lane of a chunk where some result was a separator.
  std::uint64_t separators;
  std::uint64_t previousWhite;
  std::size_t written;
  // The chunks so far that dropped white space.
  std::size_t droppingChunks;
};

// One chunk of 64 bytes at `from`, of which the first `left` count (all of
// them when `kFull`). The branching form takes a chunk of one word and a
// chunk that drops nothing each its own shorter way; the branch-free form
// packs every chunk, which pays where the branch on drops would be
// mispredicted often: in text with CR LF line ends, and short lines.
template <bool kFull, bool kBranchFree>
VALDRIN_AVX512_INLINE void transformChunk(ChunkCarry& chunks, const unsigned char* from,
                                          std::size_t left, unsigned char* out) {
  const std::uint64_t valid = kFull ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
  const __m512i bytes = _mm512_loadu_si512(from);
  const std::uint64_t white = whiteBitsOf(valid, bytes, chunks.whiteLookup);
  const __m512i keys = _mm512_loadu_si512(keyBytesAhead(chunks.walk));
  unsigned char* to = out + chunks.written;
  if (!kBranchFree && kFull && white == 0) {
    // Sixty-four characters of one word: the key bytes as they lie.
    const __m512i result = _mm512_xor_si512(bytes, keys);
    chunks.separators |= separatorBitsOf(valid, result, chunks.whiteLookup);
    _mm512_storeu_si512(to, result);
    chunks.written += 64;
    chunks.previousWhite = 0;
    stepKeyWalk(chunks.walk, 64);
    return;
  }
  const std::uint64_t word = ~white & valid;
  const __m512i result = _mm512_xor_si512(bytes, _mm512_maskz_expand_epi8(word, keys));
  chunks.separators |= separatorBitsOf(word, result, chunks.whiteLookup);

  // White space right after white space (or at the start of the text) is
  // dropped; the rest ends a word and becomes its space.
  const std::uint64_t dropped = white & ((white << 1) | chunks.previousWhite);
  chunks.previousWhite = (white >> (kFull ? 63 : left - 1)) & 1;
  chunks.droppingChunks += dropped != 0 ? 1 : 0;
  const __m512i combined = _mm512_mask_blend_epi8(white, result, set1(' '));
  if (!kBranchFree && dropped == 0) {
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

// The chunks of a block of `count` bytes in one form.
template <bool kBranchFree>
VALDRIN_AVX512_INLINE void transformChunks(ChunkCarry& chunks, const unsigned char* in,
                                           std::size_t count, unsigned char* out) {
  std::size_t at = 0;
  for (; count - at >= 64; at += 64) transformChunk<true, kBranchFree>(chunks, in + at, 64, out);
  if (at < count) transformChunk<false, kBranchFree>(chunks, in + at, count - at, out);
}

VALDRIN_AVX512 BlockResult transformBlockAvx512(BlockTransform& transform, const unsigned char* in,
                                                std::size_t count, unsigned char* out) {
  ChunkCarry chunks;
  chunks.walk = startKeyWalk(transform);
  // The masked form, as g++ warns of the plain one's unset source.
  chunks.whiteLookup = _mm512_maskz_broadcast_i32x4(
      0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(kWhiteByLowHalf)));
  chunks.separators = 0;
  chunks.previousWhite = transform.carry.inWord ? 0 : 1;
  chunks.written = 0;
  chunks.droppingChunks = 0;
  // The form is the one that the last block's text called for: a text
  // keeps its line ends and line lengths from block to block.
  if (transform.carry.dropsOften) {
    transformChunks<true>(chunks, in, count, out);
  } else {
    transformChunks<false>(chunks, in, count, out);
  }
  if (count > 0) {
    const std::size_t chunkCount = (count + 63) / 64;
    transform.carry.dropsOften = chunks.droppingChunks * kDropsOftenEvery > chunkCount;
  }
  return finishBlock(transform, chunks.walk, count, chunks.previousWhite == 0, chunks.written,
                     chunks.separators != 0);
}

}  // namespace

extern const BlockKernelEntry kBlockKernelAvx512 = {"avx512", VALDRIN_AVX512_FEATURES,
                                                    transformBlockAvx512};

#endif  // VALDRIN_X86_KERNELS
