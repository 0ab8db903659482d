// The stream buffer of the run's two files, the same on every system, and
// the few calls of the system under it, which each platform gives.

#ifndef VALDRIN_APP_FILE_BUFFER_H_
#define VALDRIN_APP_FILE_BUFFER_H_

#include <cstddef>
#include <memory>
#include <streambuf>

// The size of FileBuffer's buffer: reads and writes of this size or more
// go straight to the system. Where the system has a text mode, its C
// runtime translates the line ends either way.
constexpr std::size_t kFileBufferSize = 64 * 1024;

// What a file is open for.
enum class FileUse { kReading, kWriting };

// A file opened for the run, and the stream buffer that reads it or writes
// it. Reads and writes of at least kFileBufferSize bytes go straight to the
// system, smaller ones through the buffer. A read error ends the reading
// there, as the end of the file does: what was read before it stays read,
// every read after it gives nothing, and only failed() tells it; nothing is
// thrown, so the stream on it sees the end of the file (see transformWords
// in app/word_loop.h). A write error makes that write and every one after
// it fail, as streams expect. It closes its file when it is released. Built
// on readSomeOf, writeSomeOf and closeDescriptor below, the calls of
// file_buffer_posix.cpp and file_buffer_windows.cpp.
class FileBuffer : public std::streambuf {
 public:
  // Takes `descriptor`, a descriptor of the C runtime open for `use`.
  FileBuffer(int descriptor, FileUse use);
  ~FileBuffer() override;
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;

  int descriptor() const { return descriptor_; }
  // Whether a read or a write of the system failed; it stays so, and no
  // read or write of the system is made after it.
  bool failed() const { return failed_; }

  // Makes the buffer now rather than at the first read or write that needs
  // it, so that a run short of memory learns it before it writes.
  void makeBuffer() { space(); }

  // Writes out what the buffer holds. Returns false when a write failed
  // now or before.
  bool flushAll();

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char* to, std::streamsize count) override;
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* from, std::streamsize count) override;
  int sync() override;

 private:
  int descriptor_;
  bool forWriting_;
  bool failed_ = false;
  // The buffer, made by space() when first needed.
  std::unique_ptr<char[]> buffer_;
  char* space();
};

// The system calls under FileBuffer, on a descriptor of the C runtime.
// Reads at most `length` bytes (1 or more) into `to`: the count read, 0 at
// the end of the file, or -1 when the read failed. It may read fewer than
// are there, and is never cut short by a signal.
std::ptrdiff_t readSomeOf(int descriptor, char* to, std::size_t length);
// Writes at most `length` bytes (1 or more) from `from`: the count
// written, or 0 or -1 when the write failed. It may write fewer than
// `length`, and is never cut short by a signal.
std::ptrdiff_t writeSomeOf(int descriptor, const char* from, std::size_t length);
// Closes `descriptor`; what a close fails with is not told: by then
// what was written has been flushed, and the result committed or given up.
void closeDescriptor(int descriptor);

#endif  // VALDRIN_APP_FILE_BUFFER_H_
