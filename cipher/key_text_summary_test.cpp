#include "cipher/key_text_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "cipher/cipher_key.h"

namespace {

CipherKey summarised(const std::string& text) {
  KeyTextSummary summary;
  for (char c : text) addKeyCharacter(summary, static_cast<unsigned char>(c));
  CipherKey key;
  deriveCipherKey(summary, key);
  return key;
}

CipherKey whole(const std::string& text) {
  CipherKey key;
  deriveCipherKey(text, key);
  return key;
}

TEST(KeyTextSummary, GivesTheKeyOfTheWholeText) {
  const std::string cases[] = {
      "",
      "0",
      "7",
      "x",
      "12345",
      "1255",
      "1256",
      "9256",
      "0300",
      "-12345",
      "+999",
      "1-1",
      "1-256",
      "1-300",
      "1+300",
      "1+",
      "1-",
      "1+-5",
      "1--5",
      "1-+5",
      "1a23",
      "112a34",
      "10x10",
      "10007",
      "12147483647",
      "12147483648",
      "14294967295",
      "14294967296",
      "14294967596",
      "1-4294966996",
      "1-2147483648",
      "999999999999999999999999999999",
      "5" + std::string(1000, '9'),
      "3" + std::string(500, '0') + "300",
      std::string("\0"
                  "12",
                  3),
      std::string("1"
                  "\xFF"
                  "12"),
      std::string("\xC3"
                  "300"),
  };
  for (const std::string& text : cases) {
    const CipherKey expected = whole(text);
    const CipherKey actual = summarised(text);
    EXPECT_EQ(actual.span, expected.span) << '"' << text << '"';
    EXPECT_EQ(actual.keyByte, expected.keyByte) << '"' << text << '"';
  }
}

TEST(KeyTextSummary, StatedValues) {
  // 2^32 + 300 wraps to 300, which folds to 251 with span 1; 2^31 wraps to
  // a negative number, not folded, whose low byte is 0.
  EXPECT_EQ(summarised("14294967596").keyByte, 251);
  EXPECT_EQ(summarised("12147483648").keyByte, 0);
  EXPECT_EQ(summarised("14294967295").keyByte, 255);
  EXPECT_EQ(summarised("1-300").keyByte, 212);
  EXPECT_EQ(summarised("9256").keyByte, 193);
  EXPECT_EQ(summarised("9256").span, 9);
}

}  // namespace
