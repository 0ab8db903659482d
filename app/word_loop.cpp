#include "app/word_loop.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

#include "cipher/block_transform.h"

namespace {

// Output goes to the file in whole multiples of this many bytes, but for
// its end.
constexpr std::size_t kWriteUnit = 64 * 1024;

// The operating system copies file data to and from page-aligned buffers
// markedly faster on some processors.
constexpr std::size_t kPage = 4096;

unsigned char* pageAligned(std::vector<unsigned char>& space) {
  const auto address = reinterpret_cast<std::uintptr_t>(space.data());
  return space.data() + (kPage - address % kPage) % kPage;
}

}  // namespace

WordLoopResult transformWords(std::istream& input, std::ostream& output, Keystream& keystream,
                              bool byte26EndsReading, std::size_t blockSize,
                              const std::function<void(std::uint64_t)>& onBlock) {
  // A block of no bytes would never reach the end of the input.
  if (blockSize == 0) std::abort();
  WordLoopResult result;
  BlockTransform transform = startBlockTransform(keystream, byte26EndsReading);

  // Room past the end of each block for the slack of the block transform,
  // and in the output for what waits to make up a whole write.
  std::vector<unsigned char> inSpace(kPage + blockSize + kBlockInputSlack);
  std::vector<unsigned char> outSpace(kPage + kWriteUnit + blockSize + kBlockOutputSlack);
  unsigned char* const in = pageAligned(inSpace);
  unsigned char* const out = pageAligned(outSpace);
  std::size_t pending = 0;
  std::uint64_t consumed = 0;
  const auto size = static_cast<std::streamsize>(blockSize);
  while (input.read(reinterpret_cast<char*>(in), size) || input.gcount() > 0) {
    const auto count = static_cast<std::size_t>(input.gcount());
    const BlockResult block = transformBlock(transform, in, count, out + pending);
    pending += block.written;
    if (block.producedSeparator) result.producedSeparator = true;
    // Whole units only, so that every write starts and ends on a page of
    // the file; the rest waits at the front of the buffer.
    const std::size_t ready = pending - pending % kWriteUnit;
    if (ready > 0) {
      output.write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(ready));
      // Nothing read from here on could reach the file.
      if (!output) break;
      std::memmove(out, out + ready, pending - ready);
      pending -= ready;
    }
    consumed += count;
    if (onBlock) onBlock(consumed);
  }
  if (output) {
    pending += endBlockTransform(transform, out + pending);
    output.write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(pending));
  }
  keystream = keystreamOf(transform);
  return result;
}
