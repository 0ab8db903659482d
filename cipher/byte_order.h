// The byte order of the processor that the build is for, as the kernels
// that load bytes into wider words need to know it.

#ifndef VALDRIN_CIPHER_BYTE_ORDER_H_
#define VALDRIN_CIPHER_BYTE_ORDER_H_

// Whether the processor keeps a word's most significant byte at its lowest
// address (big-endian, as IBM Z), rather than its least significant one
// (little-endian, as x86, and ARM as Linux and Windows run it).
#if defined(__BYTE_ORDER__)
inline constexpr bool kBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
#elif defined(_WIN32)
// Every processor that Windows runs on is little-endian.
inline constexpr bool kBigEndian = false;
#else
#error "the compiler does not tell the byte order of the processor"
#endif

#endif  // VALDRIN_CIPHER_BYTE_ORDER_H_
