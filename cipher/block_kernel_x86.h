// What the SSSE3 and AVX2 kernels share: the byte lookup that tells white
// space and separators with one shuffle and one compare, the window of
// lane masks that marks the lanes from a given one on, and the scalar side
// of their steps (the key bytes' walk, the white space dropped, the bit
// counts, the block's end).
//
// Both kernels step 64 bytes at a time under one 64-bit mask of white
// space, in the same order of work:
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

#include "cipher/block_kernel.h"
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

// The scalar helpers below need no instruction set of their own, so they
// inline into the steps of either kernel.
#define VALDRIN_X86_SHARED_INLINE __attribute__((always_inline)) inline

// The number of set bits of `bits`: inlined into a kernel's code, whose
// instruction set has POPCNT, it is that one instruction.
VALDRIN_X86_SHARED_INLINE std::size_t bitCount(std::uint64_t bits) {
  return static_cast<std::size_t>(__builtin_popcountll(bits));
}

// What the steps of a block carry from one to the next, apart from the
// separators found.
struct StepCarry {
  // The key bytes ahead, and where the table's cycle ends, for the walk's
  // wrap.
  const std::uint8_t* keys;
  const std::uint8_t* cycleEnd;
  std::size_t cycle;
  // 1 when the byte before the step is white space or the text's start.
  std::uint64_t previousWhite;
  unsigned char* to;
  // The steps so far that dropped white space.
  std::size_t droppingSteps;
};

// The steps of a block of `transform` that starts the key bytes of `walk`
// and writes at `out`.
VALDRIN_X86_SHARED_INLINE StepCarry startSteps(const BlockTransform& transform, const KeyWalk& walk,
                                               unsigned char* out) {
  StepCarry steps;
  steps.keys = keyBytesAhead(walk);
  steps.cycleEnd = walk.keyBytes + walk.cycle;
  steps.cycle = walk.cycle;
  steps.previousWhite = transform.carry.inWord ? 0 : 1;
  steps.to = out;
  steps.droppingSteps = 0;
  return steps;
}

// Moves the key bytes ahead on by `count` word characters, wrapping at
// the end of the table's cycle.
VALDRIN_X86_SHARED_INLINE void stepKeys(StepCarry& steps, std::size_t count) {
  steps.keys += count;
  if (steps.keys >= steps.cycleEnd) steps.keys -= steps.cycle;
}

// The lanes of a step's `white` space that are dropped, each one that
// follows white space (or the start of the text), of the first `left`
// lanes (all 64 when `kFull`); records whether the last of them is white.
template <bool kFull>
VALDRIN_X86_SHARED_INLINE std::uint64_t droppedLanes(StepCarry& steps, std::uint64_t white,
                                                     std::size_t left) {
  std::uint64_t dropped = white & ((white << 1) | steps.previousWhite);
  if (!kFull) dropped &= (std::uint64_t{1} << left) - 1;
  steps.previousWhite = kFull ? white >> 63 : (white >> (left - 1)) & 1;
  steps.droppingSteps += dropped != 0 ? 1 : 0;
  return dropped;
}

// Ends the block of `count` bytes written from `out` by `steps`, with
// whether its steps dropped white space often for the form of the next,
// and gives its result; `separatorMade` tells whether any result byte is a
// separator.
VALDRIN_X86_SHARED_INLINE BlockResult finishSteps(BlockTransform& transform, KeyWalk& walk,
                                                  const StepCarry& steps, std::size_t count,
                                                  const unsigned char* out, bool separatorMade) {
  walk.position = static_cast<std::size_t>(steps.keys - walk.keyBytes);
  if (count > 0) {
    transform.carry.dropsOften = steps.droppingSteps * kDropsOftenEvery > (count + 63) / 64;
  }
  return finishBlock(transform, walk, count, steps.previousWhite == 0,
                     static_cast<std::size_t>(steps.to - out), separatorMade);
}

#endif  // VALDRIN_CIPHER_BLOCK_KERNEL_X86_H_
