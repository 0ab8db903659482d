#include "app/word_loop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>

#include "cipher/block_transform.h"
#include "cipher/character_class.h"

namespace {

// Output goes to the file from page-aligned memory (kWordLoopPage): the
// operating system copies file data to and from such buffers markedly
// faster on some processors.
unsigned char* pageAligned(const std::unique_ptr<unsigned char[]>& space) {
  const auto address = reinterpret_cast<std::uintptr_t>(space.get());
  return space.get() + (kWordLoopPage - address % kWordLoopPage) % kWordLoopPage;
}

// Asks for the writeback of every whole step that the `written` bytes of
// the output now cover, from `asked` on.
void askWriteback(const WritebackSteps& writeback, std::uint64_t written, std::uint64_t& asked) {
  if (writeback.step == 0 || !writeback.start) return;
  while (written - asked >= writeback.step) {
    writeback.start(asked, writeback.step);
    asked += writeback.step;
  }
}

// How many of the `count` bytes at `bytes` are white space. Counted in
// runs of 255 bytes in one byte, which the compiler vectorizes a lane per
// byte, rather than widening each byte to the total.
std::size_t countWhiteSpace(const unsigned char* bytes, std::size_t count) {
  std::size_t white = 0;
  for (std::size_t at = 0; at < count;) {
    const std::size_t end = std::min(count, at + 255);
    unsigned char run = 0;
    for (; at < end; ++at) run = static_cast<unsigned char>(run + isWhiteSpaceByte(bytes[at]));
    white += run;
  }
  return white;
}

// Tells into `result` which separators a piece whose transform found one
// produced: the `count` bytes at `in` gave the `written` bytes at `out`.
// The kernels report only that some result was white space or byte 26,
// and the output holds no byte 26 but a transformed one; nor white space
// but the spaces after the words and the transformed characters. Each of
// the piece's input bytes that is not white space gave one output byte, and
// each word ended in it one space, so the transformed white space is what
// the output holds beyond those spaces. Both are looked for only while
// they are not known yet.
void tellSeparators(const unsigned char* in, std::size_t count, const unsigned char* out,
                    std::size_t written, WordLoopResult& result) {
  if (result.producedWhiteSpace && result.producedByte26) return;
  const bool byte26 = std::memchr(out, 26, written) != nullptr;
  if (byte26) result.producedByte26 = true;
  if (result.producedWhiteSpace) return;
  if (!byte26) {
    result.producedWhiteSpace = true;
    return;
  }
  const std::size_t wordsEnded = written - (count - countWhiteSpace(in, count));
  if (countWhiteSpace(out, written) > wordsEnded) result.producedWhiteSpace = true;
}

}  // namespace

WordLoopSpace makeWordLoopSpace(std::size_t blockSize, std::size_t largestWrite,
                                const Keystream& keystream) {
  // Room past the end for the page that a piece may put past the output
  // block and for the slack of the block transform, and past the end of
  // each input block for its slack (see transformWords).
  WordLoopSpace space;
  space.blockSize = blockSize;
  space.largestWrite = largestWrite == 0 ? blockSize : largestWrite;
  space.input.reset(new unsigned char[kWordLoopPage + blockSize + kBlockInputSlack]);
  space.output.reset(
      new unsigned char[kWordLoopPage + space.largestWrite + kWordLoopPage + kBlockOutputSlack]);
  space.transform = startBlockTransform(keystream);
  return space;
}

WordLoopResult transformWords(std::istream& input, std::ostream& output, Keystream& keystream,
                              std::size_t blockSize,
                              const std::function<void(std::uint64_t)>& onBlock,
                              const WritebackSteps& writeback, std::size_t writeSize) {
  // A block of no bytes would never reach the end of the input.
  if (blockSize == 0) std::abort();
  WordLoopSpace space = makeWordLoopSpace(blockSize, std::max(blockSize, writeSize), keystream);
  return transformWords(input, output, keystream, space, onBlock, writeback, writeSize);
}

WordLoopResult transformWords(std::istream& input, std::ostream& output, Keystream& keystream,
                              WordLoopSpace& space,
                              const std::function<void(std::uint64_t)>& onBlock,
                              const WritebackSteps& writeback, std::size_t writeSize) {
  const std::size_t blockSize = space.blockSize;
  const std::size_t outBlock = writeSize == 0 ? blockSize : writeSize;
  if (blockSize == 0 || outBlock > space.largestWrite) std::abort();
  WordLoopResult result;
  BlockTransform& transform = space.transform;

  // The output of a block is never longer than the block, so a block is
  // transformed in pieces, each no larger than the room left in the
  // output block: the output block fills exactly and goes out whole, and
  // no write falls off a whole block of the file (where a file system
  // pays for that: each such write reads or splits a block), with no
  // copy of what waits. A piece is never smaller than a page, so that
  // white space dropped at the end of an output block costs few pieces;
  // what that puts past the output block, less than a page, moves to the
  // front to wait for the next one (makeWordLoopSpace leaves the room).
  unsigned char* const in = pageAligned(space.input);
  unsigned char* const out = pageAligned(space.output);
  std::size_t pending = 0;
  std::uint64_t consumed = 0;
  std::uint64_t written = 0;
  std::uint64_t asked = 0;
  const auto size = static_cast<std::streamsize>(blockSize);
  while (input.read(reinterpret_cast<char*>(in), size) || input.gcount() > 0) {
    const auto count = static_cast<std::size_t>(input.gcount());
    // The slack that a kernel may read holds bytes of no meaning, but
    // defined ones.
    std::memset(in + count, 0, kBlockInputSlack);
    for (std::size_t done = 0; done < count && output;) {
      const std::size_t room = std::max(outBlock - pending, kWordLoopPage);
      const std::size_t piece = std::min(count - done, room);
      const BlockResult block = transformBlock(transform, in + done, piece, out + pending);
      if (block.producedSeparator) {
        tellSeparators(in + done, piece, out + pending, block.written, result);
      }
      done += piece;
      pending += block.written;
      while (pending >= outBlock) {
        output.write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(outBlock));
        // Nothing read from here on could reach the file.
        if (!output) break;
        written += outBlock;
        askWriteback(writeback, written, asked);
        pending -= outBlock;
        std::memmove(out, out + outBlock, pending);
      }
    }
    if (!output) break;
    consumed += count;
    if (onBlock) onBlock(consumed);
  }
  if (output) {
    pending += endBlockTransform(transform, out + pending);
    output.write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(pending));
    if (output) askWriteback(writeback, written + pending, asked);
  }
  keystream = keystreamOf(transform);
  return result;
}
