// The stream buffer of the run's files, the same on every system: only
// the reads, writes and the close come from the platform file.

#include "app/file_buffer.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes all `length` bytes at `from` to `descriptor`; false when a write
// fails.
bool writeAll(int descriptor, const char* from, std::size_t length) {
  while (length > 0) {
    const std::ptrdiff_t n = writeSomeOf(descriptor, from, length);
    if (n <= 0) return false;
    from += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

FileBuffer::FileBuffer(int descriptor, FileUse use)
    : descriptor_(descriptor), forWriting_(use == FileUse::kWriting) {}

char* FileBuffer::space() {
  // Made when first needed, and left as it comes: a file that is only
  // checked, or whose reads and writes all go straight to the system,
  // never touches it.
  if (!buffer_) buffer_.reset(new char[kFileBufferSize]);
  return buffer_.get();
}

FileBuffer::~FileBuffer() {
  flushAll();
  closeDescriptor(descriptor_);
}

FileBuffer::int_type FileBuffer::underflow() {
  if (forWriting_ || failed_) return traits_type::eof();
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  char* const start = space();
  const std::ptrdiff_t n = readSomeOf(descriptor_, start, kFileBufferSize);
  if (n < 0) failed_ = true;
  if (n <= 0) return traits_type::eof();
  setg(start, start, start + n);
  return traits_type::to_int_type(*gptr());
}

std::streamsize FileBuffer::xsgetn(char* to, std::streamsize count) {
  std::streamsize copied = 0;
  while (copied < count) {
    const std::streamsize buffered = egptr() - gptr();
    if (buffered > 0) {
      const std::streamsize take = std::min(buffered, count - copied);
      std::memcpy(to + copied, gptr(), static_cast<std::size_t>(take));
      gbump(static_cast<int>(take));
      copied += take;
      continue;
    }
    if (forWriting_ || failed_) break;
    const auto wanted = static_cast<std::size_t>(count - copied);
    if (wanted < kFileBufferSize) {
      if (traits_type::eq_int_type(underflow(), traits_type::eof())) break;
      continue;
    }
    const std::ptrdiff_t n = readSomeOf(descriptor_, to + copied, wanted);
    if (n < 0) failed_ = true;
    if (n <= 0) break;
    copied += n;
  }
  return copied;
}

bool FileBuffer::flushAll() {
  if (!forWriting_) return !failed_;
  const char* const start = pbase();
  const auto pending = static_cast<std::size_t>(pptr() - start);
  if (start == nullptr) return !failed_;
  setp(buffer_.get(), buffer_.get() + kFileBufferSize);
  if (pending > 0 && !failed_ && !writeAll(descriptor_, start, pending)) failed_ = true;
  return !failed_;
}

FileBuffer::int_type FileBuffer::overflow(int_type c) {
  if (!forWriting_ || !flushAll()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (pbase() == nullptr) setp(space(), space() + kFileBufferSize);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize FileBuffer::xsputn(const char* from, std::streamsize count) {
  if (!forWriting_ || failed_ || count <= 0) return 0;
  const auto length = static_cast<std::size_t>(count);
  // What fills the buffer or more goes out after what it holds, straight.
  if (length < static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), from, length);
    pbump(static_cast<int>(count));
    return count;
  }
  if (!flushAll()) return 0;
  if (length >= kFileBufferSize) {
    if (!writeAll(descriptor_, from, length)) {
      failed_ = true;
      return 0;
    }
    return count;
  }
  if (pbase() == nullptr) setp(space(), space() + kFileBufferSize);
  std::memcpy(pptr(), from, length);
  pbump(static_cast<int>(count));
  return count;
}

int FileBuffer::sync() { return flushAll() ? 0 : -1; }
