#include "ui/windows1252.h"

namespace orvilex {
namespace {

// Unicode of the bytes 0x80..0x9F; 0 where the code page has no character.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

QString FromWindows1252(const std::string& bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (unsigned char b : bytes) {
    if (b >= 0x80 && b <= 0x9F && kHighControls[b - 0x80] != 0) {
      text.append(QChar(kHighControls[b - 0x80]));
    } else {
      text.append(QChar(static_cast<char16_t>(b)));
    }
  }
  return text;
}

std::string ToWindows1252(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (QChar c : text) {
    const char16_t u = c.unicode();
    const bool unmappedControl = u >= 0x80 && u <= 0x9F && kHighControls[u - 0x80] == 0;
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF) || unmappedControl) {
      bytes.push_back(static_cast<char>(u));
      continue;
    }
    char out = '?';
    for (int i = 0; i < 32; ++i) {
      if (kHighControls[i] != 0 && kHighControls[i] == u) {
        out = static_cast<char>(0x80 + i);
        break;
      }
    }
    bytes.push_back(out);
  }
  return bytes;
}

}  // namespace orvilex
