#include "cipher/keystream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cipher/cipher_key.h"
#include "cipher/cipher_key_testing.h"
#include "cipher/keystream_testing.h"

namespace {

// The key byte that each of the next `count` characters is combined with.
std::vector<int> appliedKeyBytes(Keystream keystream, std::size_t count) {
  std::vector<int> bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(transformChar(keystream, 0));
  return bytes;
}

TEST(Keystream, StartsFromTheKey) {
  const Keystream keystream = keystreamFor(200, 6);
  EXPECT_EQ(keystream.keyByte, 200);
  EXPECT_EQ(keystream.span, 6);
  EXPECT_EQ(keystream.offset, 5);
  EXPECT_TRUE(keystream.descending);
}

TEST(AdvanceKeyByte, SubtractsModulo256) {
  struct Case {
    std::int32_t offset;
    int before;
    int after;
  } cases[] = {{3, 10, 7}, {1, 0, 255}, {-1, 255, 0}, {-2, 255, 1}, {9, 5, 252}, {0, 77, 77}};
  for (const Case& c : cases) {
    std::uint8_t keyByte = static_cast<std::uint8_t>(c.before);
    advanceKeyByte(c.offset, keyByte);
    EXPECT_EQ(keyByte, c.after) << c.before << " - " << c.offset;
  }
}

// One period of the amounts subtracted, for each span, from the first
// character of the run on.
TEST(Keystream, AmountsFollowTheTriangleOfEachSpan) {
  const std::vector<std::vector<int>> periods = {
      {-1, -2},
      {0, -1, 0, 1},
      {1, 0, -1, 0, 1, 2},
      {2, 1, 0, -1, 0, 1, 2, 3},
      {3, 2, 1, 0, -1, 0, 1, 2, 3, 4},
      {4, 3, 2, 1, 0, -1, 0, 1, 2, 3, 4, 5},
      {5, 4, 3, 2, 1, 0, -1, 0, 1, 2, 3, 4, 5, 6},
      {6, 5, 4, 3, 2, 1, 0, -1, 0, 1, 2, 3, 4, 5, 6, 7},
      {7, 6, 5, 4, 3, 2, 1, 0, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8},
      {8, 7, 6, 5, 4, 3, 2, 1, 0, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
  };
  const int periodSums[] = {-3, 0, 3, 8, 15, 24, 35, 48, 63, 80};
  for (int span = 0; span <= 9; ++span) {
    Keystream keystream = keystreamFor(0, span);
    const std::vector<int>& period = periods[static_cast<std::size_t>(span)];
    // Three periods, to see the sequence repeat.
    for (std::size_t i = 0; i < 3 * period.size(); ++i) {
      ASSERT_EQ(keystream.offset, period[i % period.size()]) << "span " << span << " char " << i;
      transformChar(keystream, 0);
    }
    // Over three periods the key byte falls by three period sums.
    EXPECT_EQ(keystream.keyByte, (0 - 3 * periodSums[span]) & 0xFF) << "span " << span;
  }
}

// The worked examples at the top of keystream.h.
TEST(Keystream, KeyBytesOfTheWorkedExamples) {
  const int k = 100;
  EXPECT_EQ(appliedKeyBytes(keystreamFor(k, 3), 9),
            (std::vector<int>{k, k - 2, k - 3, k - 3, k - 2, k - 2, k - 3, k - 5, k - 8}));
  EXPECT_EQ(appliedKeyBytes(keystreamFor(k, 0), 5),
            (std::vector<int>{k, k + 1, k + 3, k + 4, k + 6}));
  EXPECT_EQ(appliedKeyBytes(keystreamFor(k, 1), 8),
            (std::vector<int>{k, k, k + 1, k + 1, k, k, k + 1, k + 1}));
  // The second character meets the key byte minus (span - 1).
  EXPECT_EQ(appliedKeyBytes(keystreamFor(k, 7), 2), (std::vector<int>{k, k - 6}));
  // Under span 9 the key byte falls by 80 over each period of 20.
  Keystream nine = keystreamFor(k, 9);
  for (int i = 0; i < 20; ++i) transformChar(nine, 0);
  EXPECT_EQ(nine.keyByte, k - 80);
}

TEST(Keystream, KeyByteWrapsBothWays) {
  Keystream two = keystreamFor(0, 2);
  transformChar(two, 0);
  EXPECT_EQ(two.keyByte, 255);
  Keystream zero = keystreamFor(255, 0);
  transformChar(zero, 0);
  EXPECT_EQ(zero.keyByte, 0);
  Keystream rising = keystreamFor(254, 0);
  transformChar(rising, 0);
  EXPECT_EQ(rising.keyByte, 255);
  transformChar(rising, 0);
  EXPECT_EQ(rising.keyByte, 1);
}

// The key bytes repeat after exactly the periods listed in keystream.h,
// and after no shorter divisor of them.
TEST(Keystream, KeyBytesRepeatAfterTheirPeriods) {
  const std::size_t periods[] = {512, 4, 6 * 256, 256, 10 * 256, 384, 14 * 256, 256, 18 * 256, 320};
  for (int span = 0; span <= 9; ++span) {
    const std::size_t period = periods[span];
    const std::vector<int> bytes = appliedKeyBytes(keystreamFor(61, span), 2 * period);
    for (std::size_t i = 0; i < period; ++i) {
      ASSERT_EQ(bytes[i], bytes[i + period]) << "span " << span << " char " << i;
    }
    for (std::size_t shorter = 1; shorter < period; ++shorter) {
      if (period % shorter != 0) continue;
      bool repeats = true;
      for (std::size_t i = 0; i + shorter < bytes.size() && repeats; ++i) {
        repeats = bytes[i] == bytes[i + shorter];
      }
      EXPECT_FALSE(repeats) << "span " << span << " repeats after " << shorter;
    }
  }
}

TEST(TransformChar, CombinesByExclusiveOr) {
  Keystream keystream = keystreamFor(0x5A, 4);
  EXPECT_EQ(transformChar(keystream, 0x5A), 0);  // equal to the key byte
  EXPECT_EQ(keystream.keyByte, 0x5A - 3);
  EXPECT_EQ(transformChar(keystream, 0xFF), 0xFF ^ (0x5A - 3));
}

TEST(TransformWord, EmptyWordChangesNothing) {
  Keystream keystream = keystreamFor(9, 5);
  const Keystream before = keystream;
  std::string word;
  transformWord(keystream, word);
  EXPECT_TRUE(word.empty());
  EXPECT_TRUE(sameKeystream(keystream, before));
}

TEST(TransformWord, KeepsLengthAndZeroBytes) {
  Keystream keystream = keystreamFor('a', 1);
  std::string word = "ab";
  transformWord(keystream, word);
  ASSERT_EQ(word.size(), 2u);
  EXPECT_EQ(word[0], '\0');
  EXPECT_EQ(static_cast<unsigned char>(word[1]), 'a' ^ 'b');
}

TEST(TransformWord, SplitIntoWordsDifferentlyGivesTheSameBytes) {
  std::mt19937 random(7);
  std::string text(1000, '\0');
  for (char& c : text) c = static_cast<char>(random() & 0xFF);
  for (int span = 0; span <= 9; ++span) {
    Keystream whole = keystreamFor(133, span);
    std::string all = text;
    transformWord(whole, all);

    Keystream pieces = keystreamFor(133, span);
    std::string joined;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t length = std::min<std::size_t>(random() % 17, text.size() - at);
      std::string word = text.substr(at, length);
      transformWord(pieces, word);
      joined += word;
      at += length;
    }
    EXPECT_EQ(joined, all) << "span " << span;
    EXPECT_TRUE(sameKeystream(whole, pieces)) << "span " << span;
  }
}

TEST(TransformWord, TwiceWithEqualKeysRestoresEveryByteValue) {
  std::string original;
  for (int round = 0; round < 3; ++round) {
    for (int c = 0; c < 256; ++c) original.push_back(static_cast<char>(c));
  }
  for (int span = 0; span <= 9; ++span) {
    for (int keyByte : {0, 1, 127, 128, 255}) {
      Keystream first = keystreamFor(keyByte, span);
      Keystream second = keystreamFor(keyByte, span);
      std::string word = original;
      transformWord(first, word);
      EXPECT_NE(word, original);
      transformWord(second, word);
      EXPECT_EQ(word, original) << "span " << span << " key byte " << keyByte;
    }
  }
}

// The cycle of the key bytes of each span, 0 to 9, as the header states
// it, and an independent count over it: the key bytes met by that many
// literal steps, each the result of combining the byte 0.
constexpr std::size_t kCycles[] = {512, 4,        6 * 256, 256,      10 * 256,
                                   384, 14 * 256, 256,     18 * 256, 320};

bool halfOrMoreKeyBytesBelow64(const CipherKey& key) {
  Keystream keystream = makeKeystream(key);
  const std::size_t cycle = kCycles[static_cast<std::size_t>(key.span)];
  std::size_t below = 0;
  for (std::size_t i = 0; i < cycle; ++i) below += transformChar(keystream, 0) < 64 ? 1 : 0;
  return 2 * below >= cycle;
}

TEST(KeyHidesLittle, TypedKeysGetTheVerdictOfTheirKeyBytes) {
  struct Case {
    const char* text;
    bool hidesLittle;
  } cases[] = {
      // Span 1, key byte k: k, k, k + 1, k + 1 over and over.
      {"10000", true},
      {"1", true},
      {"123", true},
      {"10051", true},
      {"1062", true},   // 62, 62, 63, 63
      {"1063", true},   // 63, 63, 64, 64: half
      {"1064", false},  // 64, 64, 65, 65
      {"1-200", true},  // 56
      {"1255", true},   // 255, 255, 0, 0: every other character as it was
      {"10262", true},  // folded to 255
      {"1254", false},  // 254, 254, 255, 255
      {"12345", false},
      {"11000000", false},  // folded to 251
      // Other spans: their cycles sweep the key bytes over the whole range.
      {"0", false},
      {"segredo", false},
      {"20", false},
      {"30", false},
      {"70", false},
      {"99", false},
      {"54321", false},
  };
  for (const Case& c : cases) {
    const CipherKey key = cipherKeyOfText(c.text);
    EXPECT_EQ(halfOrMoreKeyBytesBelow64(key), c.hidesLittle) << c.text;
    EXPECT_EQ(keyHidesLittle(key), c.hidesLittle) << c.text;
  }
}

TEST(KeyHidesLittle, EveryKeyAsTheCountOverItsCycleSays) {
  // Only span 1 with a key byte up to 63, or 255, hides little.
  for (int span = 0; span <= 9; ++span) {
    for (int keyByte = 0; keyByte < 256; ++keyByte) {
      CipherKey key;
      key.span = span;
      key.keyByte = static_cast<std::uint8_t>(keyByte);
      const bool expected = span == 1 && (keyByte <= 63 || keyByte == 255);
      ASSERT_EQ(halfOrMoreKeyBytesBelow64(key), expected)
          << "span " << span << ", key byte " << keyByte;
      ASSERT_EQ(keyHidesLittle(key), expected) << "span " << span << ", key byte " << keyByte;
    }
  }
}

}  // namespace
