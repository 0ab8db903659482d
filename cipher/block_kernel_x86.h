// What the x86 kernels share: the byte lookup that tells white space and
// separators with one shuffle and one compare, the window of lane masks
// that marks the lanes from a given one on, and the bit count. The scalar
// side of their steps is that of every kernel (cipher/block_kernel_common.h).
//
// The SSSE3 and AVX2 kernels step 64 bytes at a time under one 64-bit mask
// of white space, in the same order of work (the AVX-512 kernel shares the
// lookup and the scalar side, and finds its masks with the mask registers
// of its own instruction set):
// - White space: a shuffle of kWhiteByLowHalf by the bytes gives, for each
//   byte, the one white-space byte with its low half (0 where there is
//   none, and 0 for every byte of 128 and up, whose shuffle index has its
//   top bit set); the byte is white space exactly where the two are equal.
// - Key bytes: the rank of each word character among those of its 16 bytes
//   is a prefix count of the white space before it, and picks its key byte
//   with a shuffle from 16 key bytes that start where the word characters
//   of the 16 bytes before end.
// - Separators made: the same lookup on the results, with the white-space
//   lanes set to 0xFF first so that they never match, and one compare more
//   for byte 26 (its low half is that of the line feed).
// - White space that follows white space is dropped, with pack tables, in
//   pieces of 8; the AVX2 kernel shifts one or two such bytes out in
//   registers instead.

#ifndef VALDRIN_CIPHER_BLOCK_KERNEL_X86_H_
#define VALDRIN_CIPHER_BLOCK_KERNEL_X86_H_

#include <cstddef>
#include <cstdint>

#include "cipher/block_kernel_common.h"
#include "cipher/character_class.h"

// For each low half of a byte, the white-space byte with that low half, or
// 0 where there is none (0 has the low half 0, whose entry is the space).
alignas(16) inline constexpr std::uint8_t kWhiteByLowHalf[16] = {' ', 0, 0,  0,  0,  0,  0, 0,
                                                                 0,   9, 10, 11, 12, 13, 0, 0};

// Whether the lookup tells exactly the white space of character_class.h,
// as the kernels use it: a byte of 128 and up finds 0, which no such byte
// equals.
constexpr bool whiteLookupHolds() {
  for (unsigned c = 0; c < 256; ++c) {
    const bool found = c < 128 && kWhiteByLowHalf[c & 15] == c;
    if (found != isWhiteSpaceByte(static_cast<unsigned char>(c))) return false;
  }
  return true;
}
static_assert(whiteLookupHolds(), "the white-space lookup must find exactly the white space");

// 64 bytes of 0 and 64 of 0xFF: the 64 bytes from `bytes` + 64 - n on are
// 0xFF exactly in the lanes n and up, for n from 0 to 64.
struct LaneWindow {
  alignas(64) std::uint8_t bytes[128];
};

constexpr LaneWindow makeLaneWindow() {
  LaneWindow window{};
  for (std::size_t i = 64; i < 128; ++i) window.bytes[i] = 0xFF;
  return window;
}

inline constexpr LaneWindow kLaneWindow = makeLaneWindow();

// The 64 lane masks that are 0xFF in the lanes `first` and up (0 to 64).
inline const std::uint8_t* lanesFrom(std::size_t first) { return kLaneWindow.bytes + 64 - first; }

// The number of set bits of `bits`: inlined into a kernel's code, whose
// instruction set has POPCNT, it is that one instruction.
VALDRIN_PASS_INLINE std::size_t bitCount(std::uint64_t bits) {
  return static_cast<std::size_t>(__builtin_popcountll(bits));
}

#endif  // VALDRIN_CIPHER_BLOCK_KERNEL_X86_H_
