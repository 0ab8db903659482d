#include "cipher/keystream.h"

Keystream makeKeystream(const CipherKey& key) {
  Keystream keystream;
  keystream.keyByte = key.keyByte;
  keystream.span = key.span;
  keystream.offset = key.span - 1;
  keystream.descending = true;
  return keystream;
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

void transformWord(Keystream& keystream, std::string& word) {
  for (char& c : word) {
    c = static_cast<char>(transformChar(keystream, static_cast<unsigned char>(c)));
  }
}
