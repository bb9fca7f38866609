/*
 * Converts Windows-1252 text to UTF-8 and tells whether bytes already are UTF-8. Conversion goes
 * byte by byte: ASCII is copied, and any other byte becomes a code point, through the table for
 * 0x80..0x9F and by its own number above that, which is then written as two or three bytes. AsUtf8
 * tests validity first and converts only what fails, so UTF-8 input is not encoded twice.
 */
#include "export/utf8_text.h"

namespace orvilex {
namespace {

// Unicode of the bytes 0x80..0x9F; the byte's own number where the code
// page has no character.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// U+00B5 becomes C2 B5 and U+20AC becomes E2 82 AC. Surrogates are not combined; the table holds
// none.
void AppendCodePoint(char16_t u, std::string& out) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

}  // namespace

char16_t Windows1252CodePoint(unsigned char b) {
  return b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : static_cast<char16_t>(b);
}

int Windows1252ByteOf(char16_t u) {
  // U+0080..U+009F have to go through the table: U+0081 is in it and gives 0x81, but U+0080 is not
  // and gives -1, because byte 0x80 is the euro sign.
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] == u) return 0x80 + i;
  }
  return -1;
}

void AppendWindows1252AsUtf8(std::string_view bytes, std::string& out) {
  for (const char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      AppendCodePoint(Windows1252CodePoint(b), out);
    }
  }
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendWindows1252AsUtf8(bytes, out);
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    std::size_t length;
    char32_t c;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      // C0 and C1 are not accepted as lead bytes, since they could only begin overlong forms.
      length = 2;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      c = b & 0x07;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    // The lead byte does not rule these out: E0 80 80 decodes to 0, an overlong form, and F4 90 80
    // 80 to 0x110000.
    if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
        (length == 4 && (c < 0x10000 || c > 0x10FFFF))) {
      return false;
    }
    i += length;
  }
  return true;
}

std::string AsUtf8(std::string_view bytes) {
  return IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

}  // namespace orvilex
