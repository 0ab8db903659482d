// The calls under FileBuffer on Windows, those of the C runtime.

#include <io.h>

#include <algorithm>

#include "app/file_buffer.h"

namespace {

// The most that one call of the C runtime reads or writes.
constexpr std::size_t kLargestCall = 1u << 30;

}  // namespace

std::ptrdiff_t readSomeOf(int descriptor, char* to, std::size_t length) {
  return _read(descriptor, to, static_cast<unsigned>(std::min(length, kLargestCall)));
}

std::ptrdiff_t writeSomeOf(int descriptor, const char* from, std::size_t length) {
  return _write(descriptor, from, static_cast<unsigned>(std::min(length, kLargestCall)));
}

void closeDescriptor(int descriptor) { _close(descriptor); }
