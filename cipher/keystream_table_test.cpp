#include "cipher/keystream_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cipher/keystream.h"
#include "cipher/keystream_testing.h"

namespace {

TEST(KeystreamTable, FastPathGivesTheBytesAndStateOfTheSteps) {
  std::mt19937 random(11);
  for (int span = 0; span <= 9; ++span) {
    const KeystreamTable table = makeKeystreamTable(span);
    for (int trial = 0; trial < 20; ++trial) {
      Keystream literal = keystreamFor(static_cast<int>(random() & 0xFF), span);
      // Start anywhere in the run, at every phase of the swing.
      for (auto skip = random() % 5000; skip > 0; --skip) transformChar(literal, 0);
      Keystream fast = literal;
      std::string text(random() % 20000, '\0');
      for (char& c : text) c = static_cast<char>(random() & 0xFF);

      std::string expected;
      std::string actual;
      // The same characters in pieces of random length: runs up to the
      // longest that one step takes, and pieces longer than the table's
      // cycle, which go a byte at a time.
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t longest = random() % 2 == 0 ? kKeyTableRun + 1 : 9000;
        const std::size_t length = std::min<std::size_t>(
            random() % 3 == 0 ? random() % longest : random() % 20, text.size() - at);
        std::string word = text.substr(at, length);
        transformWord(literal, word);
        expected += word;
        // A byte at a time, or the whole piece as one run of the table.
        KeystreamCursor cursor;
        ASSERT_TRUE(findKeystreamCursor(table, fast, cursor));
        KeyWalk walk = startKeyWalk(table, cursor);
        if (random() % 2 == 0 || length > kKeyTableRun) {
          for (std::size_t i = 0; i < length; ++i) {
            actual +=
                static_cast<char>(static_cast<unsigned char>(text[at + i]) ^ nextKeyByte(walk));
          }
        } else {
          const std::uint8_t* keys = keyBytesAhead(walk);
          for (std::size_t i = 0; i < length; ++i) {
            actual += static_cast<char>(static_cast<unsigned char>(text[at + i]) ^
                                        static_cast<std::uint8_t>(keys[i] + walk.shift));
          }
          stepKeyWalk(walk, length);
        }
        endKeyWalk(walk, cursor);
        fast = keystreamAtCursor(table, cursor);
        ASSERT_TRUE(sameState(literal, fast)) << "span " << span << " after " << at + length;
        at += length;
      }
      ASSERT_EQ(actual, expected) << "span " << span;
    }
  }
}

TEST(KeystreamTable, ShiftedKeyBytesAreTheKeystreamsOwnToTheTablesEnd) {
  // Key bytes near 255 and 0, so that the shift wraps, at places all over
  // the swing; every entry from the cursor on, padding included.
  const int keyBytes[] = {0, 1, 127, 200, 255};
  for (int span = 0; span <= 9; ++span) {
    const KeystreamTable table = makeKeystreamTable(span);
    for (const int keyByte : keyBytes) {
      Keystream literal = keystreamFor(keyByte, span);
      for (int skip = 0; skip < 61 * keyByte % 997; ++skip) transformChar(literal, 0);
      KeystreamCursor cursor;
      ASSERT_TRUE(findKeystreamCursor(table, literal, cursor));
      const std::vector<std::uint8_t> shifted = shiftedKeyBytes(table, cursor.shift);
      ASSERT_EQ(shifted.size(), table.keyBytes.size());
      for (std::size_t at = cursor.position; at < shifted.size(); ++at) {
        ASSERT_EQ(shifted[at], literal.keyByte)
            << "span " << span << ", key byte " << keyByte << ", entry " << at;
        transformChar(literal, 0);
      }
    }
  }
}

TEST(KeystreamTable, StatesTheStepsCannotReachHaveNoPlace) {
  const KeystreamTable table = makeKeystreamTable(3);
  KeystreamCursor cursor;
  cursor.position = 77;
  Keystream unreachable = keystreamFor(40, 3);
  unreachable.offset = -1;  // descending from -1 never happens under span 3
  EXPECT_FALSE(findKeystreamCursor(table, unreachable, cursor));
  unreachable.offset = 12;
  EXPECT_FALSE(findKeystreamCursor(table, unreachable, cursor));
  EXPECT_EQ(cursor.position, 77u);
  EXPECT_TRUE(findKeystreamCursor(table, keystreamFor(40, 3), cursor));
  EXPECT_EQ(cursor.position, 0u);
}

}  // namespace
