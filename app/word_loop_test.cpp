#include "app/word_loop.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

Keystream keystreamFor(int keyByte, int span) {
  CipherKey key;
  key.keyByte = static_cast<std::uint8_t>(keyByte);
  key.span = span;
  return makeKeystream(key);
}

std::string run(const std::string& text, Keystream& keystream, bool byte26EndsReading,
                WordLoopResult* result = nullptr) {
  std::istringstream input(text);
  std::ostringstream output;
  const WordLoopResult r = transformWords(input, output, keystream, byte26EndsReading);
  if (result) *result = r;
  return output.str();
}

TEST(WordLoop, WritesEachWordFollowedByOneSpace) {
  // Key byte 0 under span 1 stays 0, 0, 1, 1, 0, 0, 1, 1, ...
  Keystream keystream = keystreamFor(0, 1);
  EXPECT_EQ(run(" \t\nab  cd\r\n\v\fef\ngh", keystream, false), "ab be ef fi ");
}

TEST(WordLoop, NoWordsGiveNothing) {
  for (const char* text : {"", " ", "\n\n\t \r\v\f"}) {
    Keystream keystream = keystreamFor(3, 3);
    EXPECT_EQ(run(text, keystream, false), "") << '"' << text << '"';
    EXPECT_EQ(keystream.keyByte, 3);
  }
}

TEST(WordLoop, TellsWhenTheOutputHoldsASeparator) {
  struct Case {
    const char* text;
    int keyByte;
    bool byte26EndsReading;
    bool produced;
  } cases[] = {
      {"abc", 0, false, false},
      {"a", 'a' ^ ' ', false, true},
      {"a", 'a' ^ '\n', false, true},
      {"a", 'a' ^ '\r', false, true},
      {"a", 'a' ^ 26, false, false},
      {"a", 'a' ^ 26, true, true},
      {"a", 'a', true, false},  // the zero byte reads back as itself
  };
  for (const Case& c : cases) {
    Keystream keystream = keystreamFor(c.keyByte, 1);
    WordLoopResult result;
    const std::string out = run(c.text, keystream, c.byte26EndsReading, &result);
    EXPECT_EQ(result.producedSeparator, c.produced) << c.text << " with " << c.keyByte;
    EXPECT_EQ(out.size(), std::string(c.text).size() + 1);
  }
}

}  // namespace
