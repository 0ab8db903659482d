/*
 * Checks the masks against byte-by-byte definitions, and the white space test against its six
 * values; without SSE2, whiteSpaceMask is compared with itself.
 */
#include "app/word_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(WordScan, MasksMatchTheByteByByteDefinition) {
  // Every byte value at every position, then random blocks.
  std::vector<unsigned char> bytes(256 + kScanWidth);
  // Values wrap after 255, so as the window start moves from 0 to 256, each of its 64 positions
  // meets all 256 values.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
  for (std::size_t at = 0; at + kScanWidth <= bytes.size(); ++at) {
    ASSERT_EQ(whiteSpaceMask(&bytes[at]), whiteSpaceMaskPortable(&bytes[at])) << at;
  }
  std::mt19937 random(3);
  for (int trial = 0; trial < 2000; ++trial) {
    // Values below 40 make white space and byte 26 frequent, about 11 bytes in 64.
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random() % 40);
    const std::uint64_t white = whiteSpaceMask(bytes.data());
    ASSERT_EQ(white, whiteSpaceMaskPortable(bytes.data()));
    const std::uint64_t value26 = byteMask(bytes.data(), 26);
    for (std::size_t i = 0; i < kScanWidth; ++i) {
      ASSERT_EQ((value26 >> i) & 1, bytes[i] == 26 ? 1u : 0u);
    }
  }
}

TEST(WordScan, WhiteSpaceIsExactlyTheSixBytes) {
  for (int c = 0; c < 256; ++c) {
    const bool expected = c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32;
    EXPECT_EQ(isWhiteSpaceByte(static_cast<unsigned char>(c)), expected) << c;
  }
}

TEST(WordScan, BitHelpers) {
  EXPECT_EQ(lowestBit(1), 0u);
  // The top bit shows that the search covers all 64 bits, not just the lower 32.
  EXPECT_EQ(lowestBit(std::uint64_t{1} << 63), 63u);
  EXPECT_EQ(lowestBit(0b101000), 3u);
  EXPECT_EQ(bitCount(0), 0u);
  EXPECT_EQ(bitCount(~std::uint64_t{0}), 64u);
  EXPECT_EQ(bitCount(0b1011), 3u);
}

}  // namespace
