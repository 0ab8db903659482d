// Finding white space in a block of text, 64 bytes at a time.

#ifndef VALDRIN_APP_WORD_SCAN_H_
#define VALDRIN_APP_WORD_SCAN_H_

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The number of bytes that each mask covers.
constexpr std::size_t kScanWidth = 64;

// Whether `c` is white space: 9 to 13 or 32, as in the classic "C" locale.
inline bool isWhiteSpaceByte(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// A mask with bit i set where p[i] is white space, for the 64 bytes from
// `p`, one byte at a time; every platform has it.
inline std::uint64_t whiteSpaceMaskPortable(const unsigned char* p) {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < kScanWidth; ++i) {
    mask |= static_cast<std::uint64_t>(isWhiteSpaceByte(p[i])) << i;
  }
  return mask;
}

#if defined(__SSE2__)
// All ones in each lane of `bytes` that is white space, zero elsewhere.
inline __m128i whiteSpaceLanes(__m128i bytes) {
  // Bytes 9 to 13 become 0 to 4, and everything else wraps above 4.
  const __m128i fromTab = _mm_sub_epi8(bytes, _mm_set1_epi8(9));
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8(4)), fromTab);
  return _mm_or_si128(control, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
}
#endif

// The same mask as whiteSpaceMaskPortable, with SIMD where there is some.
inline std::uint64_t whiteSpaceMask(const unsigned char* p) {
#if defined(__SSE2__)
  std::uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(whiteSpaceLanes(bytes)));
    mask |= static_cast<std::uint64_t>(bits) << (16 * i);
  }
  return mask;
#else
  return whiteSpaceMaskPortable(p);
#endif
}

// A mask with bit i set where p[i] equals `value`, for the 64 bytes from `p`.
inline std::uint64_t byteMask(const unsigned char* p, unsigned char value) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
  std::uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    mask |= static_cast<std::uint64_t>(bits) << (16 * i);
  }
  return mask;
#else
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < kScanWidth; ++i) {
    mask |= static_cast<std::uint64_t>(p[i] == value) << i;
  }
  return mask;
#endif
}

// The index of the lowest set bit of `mask`, which must not be 0.
inline unsigned lowestBit(std::uint64_t mask) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctzll(mask));
#else
  unsigned index = 0;
  while ((mask & 1) == 0) {
    mask >>= 1;
    ++index;
  }
  return index;
#endif
}

// The number of set bits of `mask`.
inline unsigned bitCount(std::uint64_t mask) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_popcountll(mask));
#else
  unsigned count = 0;
  for (; mask != 0; mask &= mask - 1) ++count;
  return count;
#endif
}

#endif  // VALDRIN_APP_WORD_SCAN_H_
