#pragma once
// The core's Windows-1252 text as UTF-8, for files that are read as UTF-8
// ("\xB5T" becomes "µT", U+00B5).

#include <string>
#include <string_view>

namespace orvilex {

// The Unicode character of a Windows-1252 byte; the five bytes that the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) give the control
// character of the same number.
char16_t Windows1252CodePoint(unsigned char b);
// The Windows-1252 byte of a character, or -1 when the code page has none.
int Windows1252ByteOf(char16_t u);

// Appends the UTF-8 form of Windows-1252 bytes to out. The five bytes that
// the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the
// control characters of the same number, as the window shows them.
void AppendWindows1252AsUtf8(std::string_view bytes, std::string& out);
std::string Windows1252ToUtf8(std::string_view bytes);

// Whether bytes are well-formed UTF-8 (RFC 3629: no overlong forms, no
// surrogates, nothing beyond U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
// Bytes that are UTF-8 as they are, others read as Windows-1252 (file names
// from systems that write them in a single-byte code page).
std::string AsUtf8(std::string_view bytes);

}  // namespace orvilex
