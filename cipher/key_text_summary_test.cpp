#include "cipher/key_text_summary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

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
  KeyTextSummary first;
  for (char c : keys[0]) addKeyCharacter(first, static_cast<unsigned char>(c));
  for (const std::string& key : keys) {
    KeyTextSummary summary;
    for (char c : key) addKeyCharacter(summary, static_cast<unsigned char>(c));
    EXPECT_EQ(summary.first, first.first) << key;
    EXPECT_EQ(decimalValue(summary.rest), -300) << key;
  }
}

}  // namespace
