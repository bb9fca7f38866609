/*
 * Looks up text one unit at a time in the code page functions of export/utf8_text.
 */
#include "ui/windows1252.h"

#include "export/utf8_text.h"

namespace orvilex {

QString FromWindows1252(const std::string& bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (unsigned char b : bytes) text.append(QChar(Windows1252CodePoint(b)));
  return text;
}

std::string ToWindows1252(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  // This walks UTF-16 units, so a character beyond U+FFFF is looked up as two surrogates.
  for (QChar c : text) {
    const int b = Windows1252ByteOf(c.unicode());
    bytes.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return bytes;
}

}  // namespace orvilex
