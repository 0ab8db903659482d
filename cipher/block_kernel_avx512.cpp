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

// What the chunks of a block share and carry, the separators as a mask
// of a bit per lane.
struct MaskChunkCarry {
  BlockPass pass;
  // kWhiteByLowHalf in every 16 lanes.
  __m512i whiteLookup;
  // A bit for each lane of a chunk where some result was a separator.
  std::uint64_t separators;
};

// One chunk of 64 bytes at `from`, of which the first `left` count (all of
// them when `kFull`). The branching form takes a chunk of one word and a
// chunk that drops nothing each its own shorter way; the branch-free form
// packs every chunk, which pays where the branch on drops would be
// mispredicted often: in text with CR LF line ends, and short lines.
template <bool kFull, bool kBranchFree>
VALDRIN_AVX512_INLINE void transformChunk(MaskChunkCarry& chunks, const unsigned char* from,
                                          std::size_t left) {
  BlockPass& pass = chunks.pass;
  const std::uint64_t valid = lanesBelow(left);
  const __m512i bytes = _mm512_loadu_si512(from);
  const std::uint64_t white = whiteBitsOf(valid, bytes, chunks.whiteLookup);
  const __m512i keys = _mm512_loadu_si512(pass.keys);
  if (!kBranchFree && kFull && white == 0) {
    // Sixty-four characters of one word: the key bytes as they lie.
    const __m512i result = _mm512_xor_si512(bytes, keys);
    chunks.separators |= separatorBitsOf(valid, result, chunks.whiteLookup);
    _mm512_storeu_si512(pass.to, result);
    passOneWord(pass, 64);
    return;
  }
  const std::uint64_t word = ~white & valid;
  const __m512i result = _mm512_xor_si512(bytes, _mm512_maskz_expand_epi8(word, keys));
  chunks.separators |= separatorBitsOf(word, result, chunks.whiteLookup);
  const std::uint64_t dropped = droppedLanes(pass, white, left);
  const __m512i combined = _mm512_mask_blend_epi8(white, result, set1(' '));
  if (!kBranchFree && dropped == 0) {
    // Each white space of the chunk ends a word: nothing to pack out.
    _mm512_storeu_si512(pass.to, combined);
    pass.to += left;
  } else {
    const std::uint64_t kept = valid & ~dropped;
    _mm512_storeu_si512(pass.to, _mm512_maskz_compress_epi8(kept, combined));
    pass.to += bitCount(kept);
  }
  stepKeys(pass, bitCount(word));
}

// The chunks of a block of `count` bytes in one form.
template <bool kBranchFree>
VALDRIN_AVX512_INLINE void transformChunks(MaskChunkCarry& chunks, const unsigned char* in,
                                           std::size_t count) {
  std::size_t at = 0;
  for (; count - at >= 64; at += 64) transformChunk<true, kBranchFree>(chunks, in + at, 64);
  if (at < count) transformChunk<false, kBranchFree>(chunks, in + at, count - at);
}

VALDRIN_AVX512 BlockResult transformBlockAvx512(const KernelKeys& keys, BlockCarry& carry,
                                                const unsigned char* in, std::size_t count,
                                                unsigned char* out) {
  MaskChunkCarry chunks;
  chunks.pass = startPass(keys, carry, out);
  // The masked form, as g++ warns of the plain one's unset source.
  chunks.whiteLookup = _mm512_maskz_broadcast_i32x4(
      0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(kWhiteByLowHalf)));
  chunks.separators = 0;
  // The form is the one that the last block's text called for: a text
  // keeps its line ends and line lengths from block to block.
  if (carry.dropsOften) {
    transformChunks<true>(chunks, in, count);
  } else {
    transformChunks<false>(chunks, in, count);
  }
  return finishPass<64>(carry, chunks.pass, count, out, chunks.separators != 0);
}

}  // namespace

extern const BlockKernelEntry kBlockKernelAvx512 = {"avx512", VALDRIN_AVX512_FEATURES,
                                                    transformBlockAvx512};

#endif  // VALDRIN_X86_KERNELS
