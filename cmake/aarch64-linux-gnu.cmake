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

# The library path keeps the program on the cross compiler's libraries
# alone: with arm64 libraries of the system installed as well (multiarch),
# the loader would otherwise take the system's C library from its cache
# beside the cross compiler's loader, a pair that does not work together.
find_program(VALDRIN_QEMU_AARCH64 qemu-aarch64)
if(VALDRIN_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VALDRIN_QEMU_AARCH64} -L /usr/aarch64-linux-gnu
                                    -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
endif()

# The Debian package that cpack makes of this build is for arm64. Its
# dependencies are read from the arm64 libraries that dpkg knows of, so
# dpkg-shlibdeps needs the arm64 architecture added to dpkg and libc6:arm64
# and libstdc++6:arm64 installed (see tools/test_aarch64_build.sh).
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
