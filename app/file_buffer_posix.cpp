// The calls under FileBuffer on Linux and the other POSIX systems.

#include <unistd.h>

#include <cerrno>

#include "app/file_buffer.h"

std::ptrdiff_t readSomeOf(int descriptor, char* to, std::size_t length) {
  ssize_t n;
  while ((n = read(descriptor, to, length)) < 0 && errno == EINTR) {
  }
  return n;
}

std::ptrdiff_t writeSomeOf(int descriptor, const char* from, std::size_t length) {
  ssize_t n;
  while ((n = write(descriptor, from, length)) < 0 && errno == EINTR) {
  }
  return n;
}

void closeDescriptor(int descriptor) { close(descriptor); }
