#include "app/word_loop.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

#include "cipher/block_transform.h"

namespace {

// Output goes to the file in whole pages, but for its end, from
// page-aligned memory: the operating system copies file data to and from
// such buffers markedly faster on some processors, and a write of whole
// pages never leaves a page of the file half written for the next one to
// finish.
constexpr std::size_t kPage = 4096;

unsigned char* pageAligned(std::vector<unsigned char>& space) {
  const auto address = reinterpret_cast<std::uintptr_t>(space.data());
  return space.data() + (kPage - address % kPage) % kPage;
}

}  // namespace

WordLoopResult transformWords(std::istream& input, std::ostream& output, Keystream& keystream,
                              std::size_t blockSize,
                              const std::function<void(std::uint64_t)>& onBlock) {
  // A block of no bytes would never reach the end of the input.
  if (blockSize == 0) std::abort();
  WordLoopResult result;
  BlockTransform transform = startBlockTransform(keystream);

  // Room past the end of each block for the slack of the block transform,
  // and at the front of the output for the part of a page that waits for
  // the next block.
  std::vector<unsigned char> inSpace(kPage + blockSize + kBlockInputSlack);
  std::vector<unsigned char> outSpace(kPage + kPage + blockSize + kBlockOutputSlack);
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
    // Every whole page goes out at once; what is left, less than a page,
    // moves to the front to wait for the next block. That copy is short
    // whatever the block size, and never overlaps the page it came from.
    const std::size_t ready = pending - pending % kPage;
    if (ready > 0) {
      output.write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(ready));
      // Nothing read from here on could reach the file.
      if (!output) break;
      std::memcpy(out, out + ready, pending - ready);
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
