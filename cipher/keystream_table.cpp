#include "cipher/keystream_table.h"

KeystreamTable makeKeystreamTable(std::int32_t span) {
  KeystreamTable table;
  table.span = span;
  table.phaseCount = 2 * static_cast<std::size_t>(span + 1);
  // The key bytes repeat after phaseCount * 256 characters at most; a
  // multiple of that period as long as one run keeps the wrap to one test.
  const std::size_t period = table.phaseCount * 256;
  table.cycle = period * ((kKeyTableRun + period - 1) / period);

  CipherKey start;
  start.span = span;
  Keystream keystream = makeKeystream(start);
  table.keyBytes.resize(table.cycle + kKeyTableRun + kKeyTablePadding);
  for (std::size_t i = 0; i < table.keyBytes.size(); ++i) {
    if (i < table.phaseCount) {
      table.phaseOffset.push_back(keystream.offset);
      table.phaseDescending.push_back(keystream.descending);
    }
    table.keyBytes[i] = keystream.keyByte;
    transformChar(keystream, 0);
  }
  return table;
}

bool findKeystreamCursor(const KeystreamTable& table, const Keystream& keystream,
                         KeystreamCursor& cursor) {
  if (keystream.span != table.span) return false;
  for (std::size_t phase = 0; phase < table.phaseCount; ++phase) {
    if (table.phaseOffset[phase] == keystream.offset &&
        table.phaseDescending[phase] == keystream.descending) {
      cursor.position = phase;
      cursor.shift = static_cast<std::uint8_t>(keystream.keyByte - table.keyBytes[phase]);
      return true;
    }
  }
  return false;
}

Keystream keystreamAtCursor(const KeystreamTable& table, const KeystreamCursor& cursor) {
  const std::size_t phase = cursor.position % table.phaseCount;
  Keystream keystream;
  keystream.keyByte = static_cast<std::uint8_t>(table.keyBytes[cursor.position] + cursor.shift);
  keystream.span = table.span;
  keystream.offset = table.phaseOffset[phase];
  keystream.descending = table.phaseDescending[phase];
  return keystream;
}

std::vector<std::uint8_t> shiftedKeyBytes(const KeystreamTable& table, std::uint8_t shift) {
  std::vector<std::uint8_t> shifted(table.keyBytes.size());
  for (std::size_t i = 0; i < shifted.size(); ++i) {
    shifted[i] = static_cast<std::uint8_t>(table.keyBytes[i] + shift);
  }
  return shifted;
}
