#include "cipher/cipher_key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cipher/character_class.h"
#include "cipher/cipher_key_testing.h"

namespace {

struct ParseCase {
  std::string text;
  std::int32_t expected;
};

TEST(ParseDecimal, KnownAnswers) {
  const ParseCase cases[] = {
      {"", 0},
      {"0", 0},
      {"123", 123},
      {"+45", 45},
      {"-123", -123},
      {"007", 7},
      {"0x10", 0},
      {"abc", 0},
      {"+", 0},
      {"-", 0},
      {"+-5", 0},
      {"--5", 0},
      {"- 5", 0},
      {"12a34", 12},
      {" \t\n\v\f\r-7", -7},
      {"2147483647", 2147483647},
      {"2147483648", -2147483647 - 1},
      {"-2147483648", -2147483647 - 1},
      {"4294967295", -1},
      {"4294967296", 0},
      {"4294967596", 300},
      {"-4294966996", 300},
      {"12147483647", -737418241},
      {"99999999999999999999", 1661992959},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(parseDecimal(c.text), c.expected) << "text \"" << c.text << "\"";
  }
}

TEST(FoldKeyValue, ExamplesAndRangeOfEverySpan) {
  EXPECT_EQ(foldKeyValue(300, 1), 251);
  EXPECT_EQ(foldKeyValue(256, 1), 249);
  EXPECT_EQ(foldKeyValue(256, 0), 207);
  EXPECT_EQ(foldKeyValue(256, 7), 207);
  EXPECT_EQ(foldKeyValue(256, 9), 193);
  EXPECT_EQ(foldKeyValue(2147483647, 1), 253);

  // The step of each span, and so the lowest folded value (from 256) and
  // the highest one (from 256 + step - 1).
  const std::int32_t steps[] = {49, 7, 14, 21, 28, 35, 42, 49, 56, 63};
  for (std::int32_t span = 0; span <= 9; ++span) {
    const std::int32_t step = steps[span];
    EXPECT_EQ(foldKeyValue(256, span), 256 - step) << "span " << span;
    EXPECT_EQ(foldKeyValue(256 + step - 1, span), 255) << "span " << span;
    EXPECT_EQ(foldKeyValue(256 + step, span), 256 - step) << "span " << span;
    EXPECT_EQ(foldKeyValue(256 + 3 * step + 5, span), 256 - step + 5) << "span " << span;
  }
}

TEST(FoldKeyValue, TakesAsManyStepsAsItNeeds) {
  // Sixteen steps of 49 bring 1000 below 256; fifteen would leave 265.
  EXPECT_EQ(foldKeyValue(1000, 0), 1000 - 16 * 49);
  EXPECT_EQ(foldKeyValue(1000, 9), 1000 - 12 * 63);
}

struct KeyCase {
  std::string key;
  std::int32_t span;
  int keyByte;
};

// The key of `typed`, taken by the one-word rule as the user typed it:
// the key and how many characters it took before it stopped.
struct TypedKey {
  CipherKey key;
  std::size_t taken = 0;
};

TypedKey keyTyped(const std::string& typed) {
  TypedKey result;
  KeyTextSummary summary;
  while (result.taken < typed.size() &&
         takeTypedKeyCharacter(summary, static_cast<unsigned char>(typed[result.taken]))) {
    ++result.taken;
  }
  deriveCipherKey(summary, result.key);
  return result;
}

bool holdsWhiteSpace(const std::string& text) {
  for (char c : text) {
    if (isWhiteSpaceByte(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// Every key twice: as a whole text, and typed between white space, as the
// program reads it (a key with white space inside it cannot be typed).
TEST(DeriveCipherKey, KnownAnswers) {
  const KeyCase cases[] = {
      {"5", 5, 0},
      {"x", 0, 0},
      {"12345", 1, 252},
      {"0123", 0, 123},
      {"0255", 0, 255},
      {"1255", 1, 255},
      {"1256", 1, 249},
      {"0256", 0, 207},
      {"7256", 7, 207},
      {"9256", 9, 193},
      {"1300", 1, 251},
      {"a300", 0, 251},
      {"+300", 0, 251},
      {std::string("\0"
                   "300",
                   4),
       0, 251},
      {"\xC8"
       "300",
       0, 251},
      {"-123", 0, 123},
      {"1-1", 1, 255},
      {"1-256", 1, 0},
      {"1-300", 1, 212},
      {"1+", 1, 0},
      {"1-", 1, 0},
      {"1-x5", 1, 0},
      {"1+7", 1, 7},
      {"112a99", 1, 12},
      {"1abc", 1, 0},
      {"100012", 1, 12},
      {"12147483647", 1, 253},
      {"12147483648", 1, 0},
      {"14294967295", 1, 255},
      {"14294967596", 1, 251},
      {"1-4294966996", 1, 251},
      {"299999", 2, 249},
      {"999999", 9, 207},
      // White space before the number's sign or digits is passed over; after
      // the sign it ends the number.
      {"1 \t300", 1, 251},
      {"1\n-1", 1, 255},
      {"1- 5", 1, 0},
      {"1-2147483648", 1, 0},
      {"999999999999999999999999999999", 9, 255},
      {"5" + std::string(1000, '9'), 5, 255},
      {"3" + std::string(500, '0') + "300", 3, 237},
      {"-12345", 0, 242},
      {"+999", 0, 215},
      {"0300", 0, 251},
      {"1+300", 1, 251},
      {"1+-5", 1, 0},
      {"1--5", 1, 0},
      {"1-+5", 1, 0},
      {"10x10", 1, 0},
      {"10007", 1, 7},
      {"14294967296", 1, 0},
      {std::string("\0"
                   "12",
                   3),
       0, 12},
      {"1\xFF"
       "12",
       1, 0},
  };
  for (const KeyCase& c : cases) {
    const CipherKey key = cipherKeyOfText(c.key);
    EXPECT_EQ(key.span, c.span) << "key \"" << c.key << "\"";
    EXPECT_EQ(int{key.keyByte}, c.keyByte) << "key \"" << c.key << "\"";
    if (holdsWhiteSpace(c.key)) continue;
    const std::string before = " \t\r\n";
    const TypedKey typed = keyTyped(before + c.key + "\n99 x");
    EXPECT_EQ(typed.taken, before.size() + c.key.size()) << "typed key \"" << c.key << "\"";
    EXPECT_EQ(typed.key.span, c.span) << "typed key \"" << c.key << "\"";
    EXPECT_EQ(int{typed.key.keyByte}, c.keyByte) << "typed key \"" << c.key << "\"";
  }
}

TEST(DeriveCipherKey, EmptyKeyIsTheKeyZero) {
  // Both fields are written, whatever the key held before.
  CipherKey empty;
  empty.keyByte = 77;
  empty.span = 4;
  deriveCipherKey(KeyTextSummary(), empty);
  EXPECT_EQ(empty.span, 0);
  EXPECT_EQ(empty.keyByte, 0);
  const CipherKey zero = cipherKeyOfText("0");
  EXPECT_EQ(empty.span, zero.span);
  EXPECT_EQ(empty.keyByte, zero.keyByte);
  // Nothing but white space typed is no key at all.
  const TypedKey nothingTyped = keyTyped(" \t\n\r\v\f");
  EXPECT_EQ(nothingTyped.taken, 6u);
  EXPECT_EQ(nothingTyped.key.span, 0);
  EXPECT_EQ(nothingTyped.key.keyByte, 0);
}

TEST(DeriveCipherKey, OnlyTheLeadingNumberOfTheRestCounts) {
  const CipherKey a = cipherKeyOfText("9-300x1");
  const CipherKey b = cipherKeyOfText("9-300-77");
  EXPECT_EQ(a.span, b.span);
  EXPECT_EQ(a.keyByte, b.keyByte);
  EXPECT_EQ(a.keyByte, 212);
}

TEST(DeriveCipherKey, SpansZeroAndSevenFoldAlikeButDiffer) {
  const CipherKey zero = cipherKeyOfText("012345");
  const CipherKey seven = cipherKeyOfText("712345");
  EXPECT_EQ(zero.keyByte, seven.keyByte);
  EXPECT_EQ(zero.span, 0);
  EXPECT_EQ(seven.span, 7);
}

TEST(TypedKey, OneWordEndsAtTheFirstWhiteSpaceAfterIt) {
  // Every kind of white space ends the key; what follows is not taken.
  for (const char end : {' ', '\t', '\n', '\v', '\f', '\r'}) {
    const TypedKey typed = keyTyped(std::string("  12345") + end + "9300");
    EXPECT_EQ(typed.taken, 7u) << int{end};
    EXPECT_EQ(typed.key.span, 1);
    EXPECT_EQ(int{typed.key.keyByte}, 252);
  }
  // A key that the end of the input follows at once is a key.
  const TypedKey atTheEnd = keyTyped("\n1300");
  EXPECT_EQ(atTheEnd.taken, 5u);
  EXPECT_EQ(int{atTheEnd.key.keyByte}, 251);
}

// The value of the number after each character of `text` in turn.
std::vector<std::int32_t> valuesAfterEachCharacter(const std::string& text) {
  DecimalSummary number;
  std::vector<std::int32_t> values;
  for (char c : text) {
    addDecimalCharacter(number, static_cast<unsigned char>(c));
    values.push_back(decimalValue(number));
  }
  return values;
}

TEST(DecimalSummary, ValueAfterEachCharacter) {
  using Values = std::vector<std::int32_t>;
  EXPECT_EQ(valuesAfterEachCharacter("12a34"), (Values{1, 12, 12, 12, 12}));
  EXPECT_EQ(valuesAfterEachCharacter(" -305"), (Values{0, 0, -3, -30, -305}));
  EXPECT_EQ(valuesAfterEachCharacter("+-5"), (Values{0, 0, 0}));
  EXPECT_EQ(valuesAfterEachCharacter("-\t5"), (Values{0, 0, 0}));
  EXPECT_EQ(valuesAfterEachCharacter("7 8"), (Values{7, 7, 7}));
  // 2^31 - 1, then 2^31 and more wrap into the negative values.
  EXPECT_EQ(valuesAfterEachCharacter("2147483647").back(), 2147483647);
  EXPECT_EQ(valuesAfterEachCharacter("2147483648").back(), -2147483647 - 1);
  EXPECT_EQ(valuesAfterEachCharacter("4294967286").back(), -10);
  EXPECT_EQ(valuesAfterEachCharacter("42949672960").back(), 0);
}

TEST(KeyTextSummary, OnlyTheFirstCharacterAndTheNumberAreKept) {
  // Keys that agree in their first character and in the sign and digits
  // that begin their rests leave equal summaries, whatever follows.
  const std::string keys[] = {"9-300x1", "9-300-77", "9-300", "9-300 12"};
  const KeyTextSummary first = summaryOfKeyText(keys[0]);
  for (const std::string& key : keys) {
    const KeyTextSummary summary = summaryOfKeyText(key);
    EXPECT_EQ(summary.first, first.first) << key;
    EXPECT_EQ(decimalValue(summary.rest), -300) << key;
  }
}

struct KeyKindCase {
  std::string typed;  // the line typed, its end included
  bool beyondAscii;
  bool ignored;
  bool wordsAfter;
};

// The summary of the key typed on the line `typed`, and of what followed
// it there.
KeyTextSummary summaryOfTypedLine(const std::string& typed) {
  KeyTextSummary summary;
  std::size_t at = 0;
  while (at < typed.size() &&
         takeTypedKeyCharacter(summary, static_cast<unsigned char>(typed[at]))) {
    ++at;
  }
  for (; at < typed.size() && typed[at] != '\n'; ++at) {
    takeTypedAfterKey(summary, static_cast<unsigned char>(typed[at]));
  }
  return summary;
}

TEST(KeyTextSummary, TellsWhatKindOfCharactersTheKeyHeld) {
  const KeyKindCase cases[] = {
      {"12345\n", false, false, false},
      {"10051\n", false, false, false},
      {"  9-300 \t\n", false, false, false},
      {"m\n", false, false, false},
      {"5-\n", false, false, false},
      // "c" with a cedilla, then 12345, in UTF-8 (two bytes, the second of
      // which ends the number) and in code page 850 (one byte).
      {"\xC3\xA7"
       "12345\n",
       true, true, false},
      {"\x87"
       "12345\n",
       true, false, false},
      // An accent after the first character counts for nothing either way.
      {"1\xC3\xA7\xC3\xA3o\n", false, true, false},
      {"Maria\n", false, true, false},
      {"03-01-2027\n", false, true, false},
      {"9-300x1\n", false, true, false},
      {"minha frase secreta\n", false, true, true},
      {"12345 6789\n", false, false, true},
      // A second line is not the key's.
      {"12345\n6789\n", false, false, false},
  };
  for (const KeyKindCase& c : cases) {
    const KeyTextSummary summary = summaryOfTypedLine(c.typed);
    EXPECT_EQ(summary.decidedBeyondAscii, c.beyondAscii) << c.typed;
    EXPECT_EQ(summary.charactersIgnored, c.ignored) << c.typed;
    EXPECT_EQ(summary.wordsAfterKey, c.wordsAfter) << c.typed;
  }
}

}  // namespace
