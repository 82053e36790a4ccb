// Code-page conversion in the manner of kernel32's MultiByteToWideChar and
// WideCharToMultiByte, for code page 936 (GBK, Microsoft's table: 0x80 is the
// euro sign). Malformed or unmappable input is replaced, never refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lantrel {

inline constexpr unsigned kCodePageGbk = 936;
inline constexpr std::uint32_t WC_COMPOSITECHECK = 0x200;

// Converts srcLength bytes of src (-1: up to and including its terminating
// zero) to UTF-16. With dstSize 0 nothing is written and the number of code
// units needed is returned. Returns the number of code units written, or 0
// on failure (another code page, a destination too small, bad arguments).
int MultiByteToWideChar(unsigned codePage, std::uint32_t flags, const char* src, int srcLength, char16_t* dst,
                        int dstSize);

// Converts srcLength UTF-16 code units of src (-1: up to and including its
// terminating zero) to code-page bytes. With dstSize 0 nothing is written and
// the number of bytes needed is returned. WC_COMPOSITECHECK turns a base
// character followed by a non-spacing mark into the precomposed character
// where the code page has one. defaultChar and usedDefault must be null for
// code page 936, as with the system call. Returns the number of bytes
// written, or 0 on failure.
int WideCharToMultiByte(unsigned codePage, std::uint32_t flags, const char16_t* src, int srcLength, char* dst,
                        int dstSize, const char* defaultChar, int* usedDefault);

// Whole strings through the two calls above (code page 936, no flags): every
// byte or code unit, zeros included, and no terminator added. Empty when the
// conversion fails.
std::u16string GbkToUtf16(std::string_view bytes);
std::string Utf16ToGbk(std::u16string_view units);

}  // namespace lantrel
