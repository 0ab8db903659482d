#include "app/word_loop.h"

#include <istream>
#include <ostream>
#include <vector>

#include "app/word_scan.h"

namespace {

// How many of the `count` bytes at `bytes` read back as the end of a word
// or of the file. Reads up to kScanWidth bytes past `count`.
std::size_t separatorsIn(const unsigned char* bytes, std::size_t count, bool byte26EndsReading) {
  std::size_t found = 0;
  for (std::size_t at = 0; at < count; at += kScanWidth) {
    std::uint64_t mask = whiteSpaceMask(bytes + at);
    if (byte26EndsReading) mask |= byteMask(bytes + at, 26);
    if (count - at < kScanWidth) mask &= (std::uint64_t{1} << (count - at)) - 1;
    found += bitCount(mask);
  }
  return found;
}

}  // namespace

std::size_t transformBlock(const unsigned char* in, std::size_t count, unsigned char* out,
                           WordScanState& scan, const KeystreamTable& table,
                           KeystreamCursor& cursor, std::size_t& wordsEnded) {
  std::size_t written = 0;
  std::size_t wordStart = 0;
  bool inWord = scan.inWord;
  // Whether the byte before the current 64 is white space; a block that
  // starts inside a word continues it.
  std::uint64_t previousWhite = inWord ? 0 : 1;
  wordsEnded = 0;
  for (std::size_t at = 0; at < count; at += kScanWidth) {
    const std::uint64_t white = whiteSpaceMask(in + at);
    // A bit for each byte that starts a word or starts a run of white space.
    std::uint64_t changes = white ^ ((white << 1) | previousWhite);
    previousWhite = white >> 63;
    if (count - at < kScanWidth) changes &= (std::uint64_t{1} << (count - at)) - 1;
    while (changes != 0) {
      const std::size_t index = at + lowestBit(changes);
      changes &= changes - 1;
      if (inWord) {
        const std::size_t length = index - wordStart;
        applyKeyBytes(table, cursor, in + wordStart, out + written, length);
        written += length;
        out[written++] = ' ';
        ++wordsEnded;
      } else {
        wordStart = index;
      }
      inWord = !inWord;
    }
  }
  if (inWord) {
    // The word runs on into the next block: what it has here goes out now,
    // its space when it ends.
    applyKeyBytes(table, cursor, in + wordStart, out + written, count - wordStart);
    written += count - wordStart;
  }
  scan.inWord = inWord;
  return written;
}

WordLoopResult transformWords(std::istream& input, std::ostream& output,
                              Keystream& keystream, bool byte26EndsReading,
                              std::size_t blockSize,
                              const std::function<void(std::uint64_t)>& onBlock) {
  WordLoopResult result;
  const KeystreamTable table = makeKeystreamTable(keystream.span);
  KeystreamCursor cursor;
  if (!findKeystreamCursor(table, keystream, cursor)) return result;

  // Room past the end of each block for the scan to read a whole 64 bytes.
  std::vector<unsigned char> in(blockSize + kScanWidth);
  std::vector<unsigned char> out(blockSize + kScanWidth);
  WordScanState scan;
  std::uint64_t consumed = 0;
  const auto size = static_cast<std::streamsize>(blockSize);
  while (input.read(reinterpret_cast<char*>(in.data()), size) || input.gcount() > 0) {
    const auto count = static_cast<std::size_t>(input.gcount());
    std::size_t wordsEnded = 0;
    const std::size_t written =
        transformBlock(in.data(), count, out.data(), scan, table, cursor, wordsEnded);
    // Every separator beyond the spaces written after words is a
    // transformed character.
    if (!result.producedSeparator &&
        separatorsIn(out.data(), written, byte26EndsReading) > wordsEnded) {
      result.producedSeparator = true;
    }
    output.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(written));
    keystreamAtCursor(table, cursor, keystream);
    consumed += count;
    if (onBlock) onBlock(consumed);
  }
  if (scan.inWord) output.put(' ');
  return result;
}
