#include "cipher/byte_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The byte order that the kernels were built for is the one in which this
// processor lays a word out in memory. The line it prints is what
// tools/test_s390x_build.sh looks for, to tell that its build is big-endian.
TEST(ByteOrder, OfTheBuildIsTheProcessors) {
  const std::uint64_t word = 0x0102030405060708u;
  unsigned char bytes[sizeof word];
  std::memcpy(bytes, &word, sizeof word);
  const unsigned char bigEndian[] = {1, 2, 3, 4, 5, 6, 7, 8};
  const unsigned char littleEndian[] = {8, 7, 6, 5, 4, 3, 2, 1};
  const bool laidOutBig = std::memcmp(bytes, bigEndian, sizeof bytes) == 0;
  ASSERT_TRUE(laidOutBig || std::memcmp(bytes, littleEndian, sizeof bytes) == 0)
      << "a byte order that is neither big- nor little-endian";
  EXPECT_EQ(kBigEndian, laidOutBig);
  std::printf("built for a %s processor\n", kBigEndian ? "big-endian" : "little-endian");
}

}  // namespace
