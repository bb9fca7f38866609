// Windows-1252 to UTF-8 for the data table.

#include "export/utf8_text.h"

#include <gtest/gtest.h>

namespace orvilex {
namespace {

TEST(Utf8TextTest, Windows1252Bytes) {
  const struct {
    const char* bytes;
    const char* utf8;
  } cases[] = {
      {"Magfield (\xB5T)", "Magfield (\xC2\xB5T)"},
      {"plain ASCII, 0-9", "plain ASCII, 0-9"},
      {"\x80", "\xE2\x82\xAC"},          // euro sign
      {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Windows1252ToUtf8(c.bytes), c.utf8) << c.bytes;
}

}  // namespace
}  // namespace orvilex
