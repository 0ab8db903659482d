#include "cipher/cipher_key.h"

#include <cstddef>

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// White space of the classic "C" locale.
bool isWhiteSpace(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// The signed 32-bit value whose two's-complement form is `bits`, computed
// without an implementation-defined narrowing conversion.
std::int32_t toSigned(std::uint32_t bits) {
  if (bits <= 0x7FFFFFFFu) return static_cast<std::int32_t>(bits);
  return static_cast<std::int32_t>(bits - 0x80000000u) - 0x7FFFFFFF - 1;
}

}  // namespace

std::int32_t parseDecimal(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && isWhiteSpace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Unsigned arithmetic wraps modulo 2^32 by definition, which is exactly
  // the wrap that the number is meant to have.
  std::uint32_t value = 0;
  for (; i < text.size() && isDigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  if (negative) value = 0u - value;
  return toSigned(value);
}

std::int32_t foldKeyValue(std::int32_t value, std::int32_t span) {
  const std::int32_t multiplier = span == 0 ? 7 : span;
  const std::int32_t step = 7 * multiplier;
  // Closed form of "subtract the step once, then while still 256 or more":
  // the one value from 256 - step to 255 congruent to `value` modulo step.
  return 256 - step + (value - 256) % step;
}

void deriveCipherKey(std::string keyText, CipherKey& key) {
  const unsigned char first = keyText.empty() ? '0' : static_cast<unsigned char>(keyText[0]);
  key.span = isDigit(first) ? first - '0' : 0;
  const std::string rest = keyText.size() > 1 ? keyText.substr(1) : std::string();
  std::int32_t number = parseDecimal(rest);
  if (number >= 256) number = foldKeyValue(number, key.span);
  key.keyByte = static_cast<std::uint8_t>(static_cast<std::uint32_t>(number) & 0xFFu);
}
