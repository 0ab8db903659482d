#include "cipher/cipher_key.h"

#include "cipher/key_text_summary.h"

std::int32_t parseDecimal(const std::string& text) {
  DecimalSummary number;
  for (char c : text) addDecimalCharacter(number, static_cast<unsigned char>(c));
  return decimalValue(number);
}

std::int32_t foldKeyValue(std::int32_t value, std::int32_t span) {
  const std::int32_t multiplier = span == 0 ? 7 : span;
  const std::int32_t step = 7 * multiplier;
  // Closed form of "subtract the step once, then while still 256 or more":
  // the one value from 256 - step to 255 congruent to `value` modulo step.
  return 256 - step + (value - 256) % step;
}

void deriveCipherKey(std::string keyText, CipherKey& key) {
  KeyTextSummary summary;
  for (char c : keyText) addKeyCharacter(summary, static_cast<unsigned char>(c));
  deriveCipherKey(summary, key);
}
