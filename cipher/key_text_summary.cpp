#include "cipher/key_text_summary.h"

#include <string>

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

void addKeyCharacter(KeyTextSummary& summary, unsigned char c) {
  if (summary.empty) {
    summary.empty = false;
    summary.first = c;
    return;
  }
  using Number = KeyTextSummary::Number;
  if (summary.number == Number::ended) return;
  if (summary.number == Number::notStarted && (c == '+' || c == '-')) {
    summary.hasSign = true;
    summary.negative = c == '-';
    summary.number = Number::inDigits;
    return;
  }
  if (!isDigit(c)) {
    summary.number = Number::ended;
    return;
  }
  summary.number = Number::inDigits;
  summary.anyDigit = true;
  // Unsigned arithmetic wraps modulo 2^32, the wrap of the number itself.
  summary.digits = summary.digits * 10u + static_cast<std::uint32_t>(c - '0');
}

void deriveCipherKey(const KeyTextSummary& summary, CipherKey& key) {
  // A short text with the same first character, sign and digits modulo
  // 2^32 has the same key as the whole one; the derivation itself stays in
  // one place.
  std::string text;
  if (!summary.empty) text += static_cast<char>(summary.first);
  if (summary.hasSign) text += summary.negative ? '-' : '+';
  if (summary.anyDigit) text += std::to_string(summary.digits);
  deriveCipherKey(text, key);
}
