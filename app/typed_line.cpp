// The line typed at a terminal, the same on every system.

#include "app/typed_line.h"

#include <cstring>
#include <utility>

namespace {

// Through a volatile pointer, so that the compiler keeps the stores even
// where the memory is given back right after.
void zeroBytes(unsigned char* bytes, std::size_t count) {
  volatile unsigned char* const out = bytes;
  for (std::size_t i = 0; i < count; ++i) out[i] = 0;
}

}  // namespace

TypedLine::~TypedLine() { zeroBytes(bytes_.get(), size_); }

void TypedLine::append(unsigned char c) {
  if (size_ == capacity_) {
    // Grown by hand, not by a container, so that the old copy is zeroed.
    const std::size_t capacity = capacity_ == 0 ? 256 : capacity_ * 2;
    std::unique_ptr<unsigned char[]> grown(new unsigned char[capacity]);
    if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
    zeroBytes(bytes_.get(), size_);
    bytes_ = std::move(grown);
    capacity_ = capacity;
  }
  bytes_[size_++] = c;
}

void TypedLine::shorten(std::size_t size) {
  zeroBytes(bytes_.get() + size, size_ - size);
  size_ = size;
}
