# Cross-build for 64-bit ARM Linux (AArch64) with Debian's cross compiler:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Needs g++-aarch64-linux-gnu; the tests run under qemu-aarch64 (Debian's
# qemu-user) with the cross compiler's own libraries, when it is installed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VALDRIN_QEMU_AARCH64 qemu-aarch64)
if(VALDRIN_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VALDRIN_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()
