#include "cipher/keystream.h"

#include <cstddef>

Keystream makeKeystream(const CipherKey& key) {
  Keystream keystream;
  keystream.keyByte = key.keyByte;
  keystream.span = key.span;
  keystream.offset = key.span - 1;
  keystream.descending = true;
  return keystream;
}

bool sameKeystream(const Keystream& a, const Keystream& b) {
  return a.keyByte == b.keyByte && a.span == b.span && a.offset == b.offset &&
         a.descending == b.descending;
}

void advanceKeyByte(std::int32_t offset, std::uint8_t& keyByte) {
  // Done on unsigned values so that the wrap below 0 and above 255 is the
  // defined modulo arithmetic, whatever the sign of the offset.
  keyByte = static_cast<std::uint8_t>(static_cast<std::uint32_t>(keyByte) -
                                      static_cast<std::uint32_t>(offset));
}

unsigned char transformChar(Keystream& keystream, unsigned char c) {
  const unsigned char result = static_cast<unsigned char>(c ^ keystream.keyByte);
  advanceKeyByte(keystream.offset, keystream.keyByte);
  keystream.offset += keystream.descending ? -1 : 1;
  if (keystream.offset >= keystream.span || keystream.offset < 0) {
    keystream.descending = !keystream.descending;
  }
  return result;
}

bool keyHidesLittle(const CipherKey& key) {
  // The whole state comes back to the start after one cycle of the key
  // bytes (the keystream is a walk of period 2 * (span + 1) with a fixed
  // drift), so the cycle is walked until it does.
  const Keystream start = makeKeystream(key);
  Keystream keystream = start;
  std::size_t length = 0;
  std::size_t low = 0;
  do {
    if (keystream.keyByte < 64) ++low;
    ++length;
    transformChar(keystream, 0);
  } while (!sameKeystream(keystream, start));
  return 2 * low >= length;
}
