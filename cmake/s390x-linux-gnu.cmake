# Cross-build for IBM Z Linux (s390x), a big-endian processor, with
# Debian's cross compiler:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
# Needs g++-s390x-linux-gnu; the tests run under qemu-s390x (Debian's
# qemu-user) with the cross compiler's own libraries, when it is installed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The library path keeps the program on the cross compiler's libraries
# alone, as in the AArch64 build: the loader would otherwise take a C
# library of the system's from its cache, should s390x ones be installed.
find_program(VALDRIN_QEMU_S390X qemu-s390x)
if(VALDRIN_QEMU_S390X)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VALDRIN_QEMU_S390X} -L /usr/s390x-linux-gnu
                                    -E LD_LIBRARY_PATH=/usr/s390x-linux-gnu/lib)
endif()

# CI makes no package of this build: it is there to run the tests on a
# processor of the other byte order. A package made of it is for s390x.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE s390x)
