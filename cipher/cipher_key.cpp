#include "cipher/cipher_key.h"

#include "cipher/character_class.h"

namespace {

// The signed 32-bit value whose two's-complement form is `bits`, computed
// without an implementation-defined narrowing conversion.
std::int32_t toSigned(std::uint32_t bits) {
  if (bits <= 0x7FFFFFFFu) return static_cast<std::int32_t>(bits);
  return static_cast<std::int32_t>(bits - 0x80000000u) - 0x7FFFFFFF - 1;
}

}  // namespace

void addDecimalCharacter(DecimalSummary& summary, unsigned char c) {
  using Stage = DecimalSummary::Stage;
  if (summary.stage == Stage::kEnded) return;
  if (summary.stage == Stage::kNotStarted) {
    if (isWhiteSpaceByte(c)) return;
    if (c == '+' || c == '-') {
      summary.negative = c == '-';
      summary.stage = Stage::kInDigits;
      return;
    }
  }
  if (!isDecimalDigit(c)) {
    summary.stage = Stage::kEnded;
    return;
  }
  summary.stage = Stage::kInDigits;
  // Unsigned arithmetic wraps modulo 2^32 by definition, which is exactly
  // the wrap that the number is meant to have.
  summary.digits = summary.digits * 10u + static_cast<std::uint32_t>(c - '0');
}

std::int32_t decimalValue(const DecimalSummary& summary) {
  return toSigned(summary.negative ? 0u - summary.digits : summary.digits);
}

void addKeyCharacter(KeyTextSummary& summary, unsigned char c) {
  if (summary.empty) {
    summary.empty = false;
    summary.first = c;
    // The digits of the rest are ASCII in every character set; only the
    // first character can be one whose code differs between them.
    if (c > 0x7F) summary.decidedBeyondAscii = true;
    return;
  }
  addDecimalCharacter(summary.rest, c);
  if (summary.rest.stage == DecimalSummary::Stage::kEnded) summary.charactersIgnored = true;
}

bool takeTypedKeyCharacter(KeyTextSummary& summary, unsigned char c) {
  if (isWhiteSpaceByte(c)) return summary.empty;
  addKeyCharacter(summary, c);
  return true;
}

void takeTypedAfterKey(KeyTextSummary& summary, unsigned char c) {
  if (!isWhiteSpaceByte(c)) summary.wordsAfterKey = true;
}

std::int32_t foldKeyValue(std::int32_t value, std::int32_t span) {
  const std::int32_t multiplier = span == 0 ? 7 : span;
  const std::int32_t step = 7 * multiplier;
  // Closed form of "subtract the step once, then while still 256 or more":
  // the one value from 256 - step to 255 congruent to `value` modulo step.
  return 256 - step + (value - 256) % step;
}

void deriveCipherKey(const KeyTextSummary& keyText, CipherKey& key) {
  // The empty text reads as "0": span 0, and no number.
  key.span = !keyText.empty && isDecimalDigit(keyText.first) ? keyText.first - '0' : 0;
  std::int32_t number = decimalValue(keyText.rest);
  if (number >= 256) number = foldKeyValue(number, key.span);
  key.keyByte = static_cast<std::uint8_t>(static_cast<std::uint32_t>(number) & 0xFFu);
}
