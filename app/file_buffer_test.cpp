#include "app/file_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

#include "app/testing/process_testing.h"
#include "app/word_loop.h"
#include "cipher/keystream_testing.h"
#include "cipher/literal_oracle_testing.h"

namespace {

// The file "file" of `dir`, written with `bytes` first, opened with
// `flags`; a descriptor of the C runtime, for a FileBuffer to take.
int openFileIn(const TempDir& dir, const std::string& bytes, int flags) {
  writeFile(dir.file("file"), bytes);
  return open(dir.file("file").c_str(), flags | O_CLOEXEC);
}

// `size` bytes of words of every length up to a few buffers, so that reads
// and writes of any size end inside words and between them.
std::string wordsOf(std::size_t size) {
  std::string text;
  unsigned seed = 7;
  while (text.size() < size) {
    seed = seed * 1103515245u + 12345u;
    text += static_cast<char>('!' + (seed >> 16) % 94);
    if ((seed >> 8) % 11 == 0) text += (seed >> 12) % 2 ? ' ' : '\n';
  }
  text.resize(size);
  return text;
}

// Makes every read of `fd` from now on fail (EISDIR), as a disk that
// fails part-way does: a folder takes the descriptor's place.
void makeReadsFail(int fd) {
  const int folder = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(dup2(folder, fd), fd);
  close(folder);
}

// The read sizes of a case: under the buffer, taken from it; a buffer or
// more, straight from the system; and the two mixed.
struct ReadSizes {
  const char* name;
  std::size_t first;
  std::size_t then;
};
constexpr ReadSizes kReadSizes[] = {
    {"bytes one at a time", 1, 1},
    {"small reads", 1000, 777},
    {"one short of the buffer", kFileBufferSize - 1, kFileBufferSize - 1},
    {"whole buffers", kFileBufferSize, kFileBufferSize},
    {"larger than the buffer", 3 * kFileBufferSize + 5, 2 * kFileBufferSize + 1},
    {"small, then large", 10, 2 * kFileBufferSize},
    {"large, then small", 2 * kFileBufferSize + 3, 100},
};

// Reads `buffer` to its end in reads of `sizes`.
std::string readAll(FileBuffer& buffer, const ReadSizes& sizes) {
  std::string all;
  std::string chunk(sizes.first, '\0');
  for (std::streamsize n;
       (n = buffer.sgetn(chunk.data(), static_cast<std::streamsize>(chunk.size()))) > 0;) {
    all.append(chunk, 0, static_cast<std::size_t>(n));
    chunk.resize(sizes.then);
  }
  return all;
}

TEST(FileBuffer, ReadsEveryByteInOrderOnBothPaths) {
  const std::string text = wordsOf(5 * kFileBufferSize + 123);
  const TempDir dir;
  for (const ReadSizes& sizes : kReadSizes) {
    SCOPED_TRACE(sizes.name);
    FileBuffer buffer(openFileIn(dir, text, O_RDONLY), FileUse::kReading);
    // A look at the next byte first, as the program makes its first read.
    EXPECT_EQ(buffer.sgetc(), static_cast<unsigned char>(text[0]));
    EXPECT_EQ(readAll(buffer, sizes), text);
    EXPECT_FALSE(buffer.failed());
    EXPECT_EQ(buffer.sgetc(), std::streambuf::traits_type::eof());
  }
}

TEST(FileBuffer, WritesEveryByteInOrderOnBothPaths) {
  const std::string text = wordsOf(5 * kFileBufferSize + 321);
  for (const ReadSizes& sizes : kReadSizes) {
    SCOPED_TRACE(sizes.name);
    const TempDir dir;
    {
      FileBuffer buffer(openFileIn(dir, "", O_WRONLY | O_TRUNC), FileUse::kWriting);
      std::size_t at = 0;
      for (std::size_t size = sizes.first; at < text.size(); size = sizes.then) {
        const std::size_t length = std::min(size, text.size() - at);
        if (length == 1) {
          ASSERT_EQ(buffer.sputc(text[at]), static_cast<unsigned char>(text[at]));
        } else {
          ASSERT_EQ(buffer.sputn(text.data() + at, static_cast<std::streamsize>(length)),
                    static_cast<std::streamsize>(length));
        }
        at += length;
      }
      EXPECT_TRUE(buffer.flushAll());
      EXPECT_FALSE(buffer.failed());
    }
    EXPECT_EQ(readFile(dir.file("file")), text);
  }
}

TEST(FileBuffer, BuffersWhatIsSmallUntilItIsFlushed) {
  const TempDir dir;
  FileBuffer buffer(openFileIn(dir, "", O_WRONLY | O_TRUNC), FileUse::kWriting);
  ASSERT_EQ(buffer.sputn("abc", 3), 3);
  EXPECT_EQ(readFile(dir.file("file")), "");
  EXPECT_EQ(buffer.pubsync(), 0);
  EXPECT_EQ(readFile(dir.file("file")), "abc");
}

TEST(FileBuffer, ReadErrorEndsTheReadingAndIsTold) {
  // The error at the first read, and after the first read's bytes: those
  // stay read, nothing comes after the error, and failed() tells it.
  const std::string text = wordsOf(4 * kFileBufferSize);
  const TempDir dir;
  for (const ReadSizes& sizes : kReadSizes) {
    SCOPED_TRACE(sizes.name);
    for (bool afterSomeBytes : {false, true}) {
      SCOPED_TRACE(afterSomeBytes ? "after some bytes" : "at once");
      FileBuffer buffer(openFileIn(dir, text, O_RDONLY), FileUse::kReading);
      std::string chunk(sizes.first, '\0');
      const auto wanted = static_cast<std::streamsize>(chunk.size());
      std::string got;
      if (afterSomeBytes) {
        ASSERT_EQ(buffer.sgetn(chunk.data(), wanted), wanted);
        got.assign(chunk);
      }
      makeReadsFail(buffer.descriptor());
      got += readAll(buffer, sizes);
      EXPECT_TRUE(buffer.failed());
      // Only what the buffer held before the error; from the file's start.
      EXPECT_LT(got.size(), text.size());
      EXPECT_EQ(got, text.substr(0, got.size()));
      if (!afterSomeBytes) {
        EXPECT_EQ(got, "");
      }
      EXPECT_EQ(buffer.sgetc(), std::streambuf::traits_type::eof());
      EXPECT_EQ(buffer.sgetn(chunk.data(), wanted), 0);
    }
  }
}

TEST(FileBuffer, WriteErrorOfAFullDeviceFailsOnBothPaths) {
  struct Case {
    const char* name;
    std::size_t first;  // written first, in one call
    bool flushFirst;    // whether it is flushed before the second write
  } const cases[] = {
      {"buffered, failing at the flush", 100, true},
      {"buffered, failing as the buffer fills", kFileBufferSize - 1, false},
      {"straight", kFileBufferSize, false},
      {"straight, after what the buffer holds", 3 * kFileBufferSize, false},
  };
  const std::string text = wordsOf(4 * kFileBufferSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "this system has no /dev/full";
    FileBuffer buffer(fd, FileUse::kWriting);
    const auto first = static_cast<std::streamsize>(c.first);
    const bool straight = c.first >= kFileBufferSize;
    EXPECT_EQ(buffer.sputn(text.data(), first), straight ? 0 : first);
    if (c.flushFirst) {
      EXPECT_FALSE(buffer.flushAll());
    }
    // The second write fills the buffer or goes straight: either way it
    // reaches the device, or follows a write that did.
    EXPECT_EQ(buffer.sputn(text.data(), static_cast<std::streamsize>(kFileBufferSize)), 0);
    EXPECT_TRUE(buffer.failed());
    EXPECT_FALSE(buffer.flushAll());
    EXPECT_EQ(buffer.pubsync(), -1);
  }
}

TEST(FileBuffer, ReadErrorInTheWordLoopEndsTheWordsAndIsToldByTheBufferAlone) {
  // The error comes after the loop's first block, read through the buffer
  // or straight; the loop stops as at the end of the input, having written
  // the words of what was read, and only the buffer tells the error.
  const std::string text = wordsOf(6 * kFileBufferSize);
  const TempDir dir;
  for (std::size_t block : {std::size_t{1000}, kFileBufferSize, 2 * kFileBufferSize}) {
    SCOPED_TRACE(block);
    FileBuffer inputBuffer(openFileIn(dir, text, O_RDONLY), FileUse::kReading);
    std::istream input(&inputBuffer);
    std::ostringstream output;
    Keystream keystream = keystreamFor(0x5A, 7);
    std::uint64_t read = 0;
    transformWords(input, output, keystream, block, [&](std::uint64_t done) {
      if (read == 0) makeReadsFail(inputBuffer.descriptor());
      read = done;
    });
    EXPECT_TRUE(inputBuffer.failed());
    ASSERT_GE(read, block);
    ASSERT_LT(read, text.size());
    EXPECT_TRUE(output.good());
    EXPECT_EQ(output.str(), literalOracleRun(text.substr(0, read), keystreamFor(0x5A, 7)).output);
  }
}

}  // namespace
