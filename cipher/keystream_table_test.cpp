#include "cipher/keystream_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "cipher/keystream.h"
#include "cipher/keystream_testing.h"

namespace {

TEST(KeystreamTable, RunsOfTheTableGiveTheBytesAndStateOfTheSteps) {
  std::mt19937 random(11);
  for (int span = 0; span <= 9; ++span) {
    for (int trial = 0; trial < 20; ++trial) {
      Keystream literal = keystreamFor(static_cast<int>(random() & 0xFF), span);
      // Start anywhere in the run, at every phase of the swing.
      for (auto skip = random() % 5000; skip > 0; --skip) transformChar(literal, 0);
      const KeystreamTable table = makeKeystreamTable(literal);
      ASSERT_TRUE(sameKeystream(keystreamAt(table, 0), literal)) << "span " << span;
      std::size_t position = 0;
      std::string text(random() % 20000, '\0');
      for (char& c : text) c = static_cast<char>(random() & 0xFF);

      std::string expected;
      std::string actual;
      // The same characters in runs of random length up to the longest
      // that one step of a kernel reads from one place, so that runs
      // reach past the cycle's end from every place in it.
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = std::min<std::size_t>(
            random() % 3 == 0 ? random() % (kKeyTableRun + 1) : random() % 20, text.size() - at);
        std::string word = text.substr(at, length);
        transformWord(literal, word);
        expected += word;
        for (std::size_t i = 0; i < length; ++i) {
          actual += static_cast<char>(static_cast<unsigned char>(text[at + i]) ^
                                      table.keyBytes[position + i]);
        }
        position = (position + length) % table.cycle;
        ASSERT_TRUE(sameKeystream(literal, keystreamAt(table, position)))
            << "span " << span << " after " << at + length;
        at += length;
      }
      ASSERT_EQ(actual, expected) << "span " << span;
    }
  }
}

TEST(KeystreamTable, PaddingHoldsTheKeystreamPastTheCycle) {
  // Key bytes near 255 and 0, so that the key byte wraps, at places all
  // over the swing; every entry, the padding past the cycle included.
  const int keyBytes[] = {0, 1, 127, 200, 255};
  for (int span = 0; span <= 9; ++span) {
    for (const int keyByte : keyBytes) {
      Keystream literal = keystreamFor(keyByte, span);
      for (int skip = 0; skip < 61 * keyByte % 997; ++skip) transformChar(literal, 0);
      const KeystreamTable table = makeKeystreamTable(literal);
      ASSERT_EQ(table.keyBytes.size(), table.cycle + kKeyTableRun + kKeyTablePadding);
      for (std::size_t at = 0; at < table.keyBytes.size(); ++at) {
        ASSERT_EQ(table.keyBytes[at], literal.keyByte)
            << "span " << span << ", key byte " << keyByte << ", entry " << at;
        transformChar(literal, 0);
      }
    }
  }
}

}  // namespace
