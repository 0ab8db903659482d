// The line typed at a terminal, the same on every system
// (app/typed_line.cpp).

#ifndef VALDRIN_APP_TYPED_LINE_H_
#define VALDRIN_APP_TYPED_LINE_H_

#include <cstddef>
#include <memory>

// A line typed at a terminal, held whole until it is ended, since an
// erasure can still change any of it. Its bytes are set to zero before its
// memory is given back or used again (shortened, grown, destroyed), so that
// nothing typed outlives it.
class TypedLine {
 public:
  TypedLine() = default;
  ~TypedLine();
  TypedLine(const TypedLine&) = delete;
  TypedLine& operator=(const TypedLine&) = delete;

  const unsigned char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  // Adds `c` at the end.
  void append(unsigned char c);
  // Drops the bytes from `size` on; `size` is at most size().
  void shorten(std::size_t size);

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

#endif  // VALDRIN_APP_TYPED_LINE_H_
