#include "app/typed_line.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

// TypedLine holds its bytes in arrays of new[]; this test's own new[] and
// delete[], which replace the library's for the whole test program, let it
// see what an array held at the moment it was given back.
namespace {

// The room before each array, where its size is kept, as aligned as
// malloc's own blocks.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// An array given back while a watch was on: its size and its first bytes.
struct FreedArray {
  std::size_t size = 0;
  unsigned char bytes[1024] = {};
};

// Only this thread's arrays, and only while a test watches; no allocation
// happens in delete[].
thread_local bool watching = false;
thread_local FreedArray freedArrays[8];
thread_local std::size_t freedCount = 0;

}  // namespace

void* operator new[](std::size_t size) {
  void* const block = std::malloc(kHeader + size);
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, &size, sizeof size);
  return static_cast<unsigned char*>(block) + kHeader;
}

void operator delete[](void* array) noexcept {
  if (array == nullptr) return;
  unsigned char* const block = static_cast<unsigned char*>(array) - kHeader;
  if (watching && freedCount < sizeof freedArrays / sizeof freedArrays[0]) {
    FreedArray& freed = freedArrays[freedCount++];
    std::memcpy(&freed.size, block, sizeof freed.size);
    std::memcpy(freed.bytes, array,
                freed.size < sizeof freed.bytes ? freed.size : sizeof freed.bytes);
  }
  std::free(block);
}

void operator delete[](void* array, std::size_t) noexcept { operator delete[](array); }

namespace {

// The byte typed at `i`: never 0.
unsigned char typed(std::size_t i) { return static_cast<unsigned char>('0' + i % 64); }

// Whether the first `count` bytes at `bytes` are all 0.
bool allZero(const unsigned char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST(TypedLine, KeepsWhatIsTypedAndEraseable) {
  TypedLine line;
  EXPECT_EQ(line.size(), 0u);
  for (std::size_t i = 0; i < 600; ++i) line.append(typed(i));
  line.shorten(10);
  line.append('x');
  ASSERT_EQ(line.size(), 11u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(line.data()[i], typed(i)) << i;
  EXPECT_EQ(line.data()[10], 'x');
}

TEST(TypedLine, ZeroesWhatItDropsAtOnceAndEveryArrayItGivesBack) {
  // 300 bytes outgrow the first array (256 bytes), which is given back;
  // 200 of them are erased, 50 more typed, and the line is destroyed.
  freedCount = 0;
  bool erasedAreZero = false;
  {
    TypedLine line;
    watching = true;
    for (std::size_t i = 0; i < 300; ++i) line.append(typed(i));
    line.shorten(100);
    watching = false;
    // Still the line's own memory: the erased bytes are zero at once, not
    // only when the memory is given back.
    erasedAreZero = allZero(line.data() + 100, 200);
    watching = true;
    for (std::size_t i = 0; i < 50; ++i) line.append(typed(i));
  }
  watching = false;
  EXPECT_TRUE(erasedAreZero) << "the erased bytes were left as typed";
  ASSERT_EQ(freedCount, 2u);
  // The array outgrown, full when it was: all of it zero.
  EXPECT_EQ(freedArrays[0].size, 256u);
  EXPECT_TRUE(allZero(freedArrays[0].bytes, 256)) << "the outgrown array kept what was typed";
  // The last array, at its destruction: every byte that ever held a
  // character, those erased before and those of the line then.
  EXPECT_EQ(freedArrays[1].size, 512u);
  EXPECT_TRUE(allZero(freedArrays[1].bytes, 300)) << "the destroyed line kept what was typed";
}

}  // namespace
