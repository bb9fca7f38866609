#pragma once
// Conversion between the core's Windows-1252 text and the window's QString.

#include <QString>
#include <string>

namespace orvilex {

// Windows-1252 bytes to text ("\xB5T" gives "µT").
QString FromWindows1252(const std::string& bytes);
// Text to Windows-1252 bytes; a character the code page lacks becomes '?'.
std::string ToWindows1252(const QString& text);

}  // namespace orvilex
