#include "cipher/keystream_table.h"

#include <cstdlib>

namespace {

// Whether the steps of a run of the span of `keystream` reach its offset
// and direction: whether it stands at one phase of the swing of its span.
bool onTheSwing(const Keystream& keystream, std::size_t phaseCount) {
  CipherKey key;
  key.span = keystream.span;
  Keystream walked = makeKeystream(key);
  for (std::size_t phase = 0; phase < phaseCount; ++phase) {
    if (walked.offset == keystream.offset && walked.descending == keystream.descending) {
      return true;
    }
    transformChar(walked, 0);
  }
  return false;
}

}  // namespace

KeystreamTable makeKeystreamTable(const Keystream& keystream) {
  // A span out of range or an offset that the swing never takes would
  // give bytes of no keystream at all; better no run than a wrong one.
  if (keystream.span < 0 || keystream.span > 9) std::abort();
  KeystreamTable table;
  table.start = keystream;
  table.phaseCount = 2 * static_cast<std::size_t>(keystream.span + 1);
  if (!onTheSwing(keystream, table.phaseCount)) std::abort();
  // The key bytes repeat after phaseCount * 256 characters at most; a
  // multiple of that period as long as one run keeps the wrap to one test.
  const std::size_t period = table.phaseCount * 256;
  table.cycle = period * ((kKeyTableRun + period - 1) / period);

  Keystream walked = keystream;
  table.keyBytes.resize(table.cycle + kKeyTableRun + kKeyTablePadding);
  for (std::size_t i = 0; i < table.keyBytes.size(); ++i) {
    if (i < table.phaseCount) {
      table.phaseOffset.push_back(walked.offset);
      table.phaseDescending.push_back(walked.descending);
    }
    table.keyBytes[i] = walked.keyByte;
    transformChar(walked, 0);
  }
  return table;
}

Keystream keystreamAt(const KeystreamTable& table, std::size_t position) {
  const std::size_t phase = position % table.phaseCount;
  Keystream keystream = table.start;
  keystream.keyByte = table.keyBytes[position];
  keystream.offset = table.phaseOffset[phase];
  keystream.descending = table.phaseDescending[phase];
  return keystream;
}
