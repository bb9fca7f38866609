#pragma once
// Reception times named by time-stamp texts.

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvilex {

// Milliseconds since 1970-01-01 UTC of "YYYY-MM-DD HH:MM:SS[.fff] UTC" with
// a date that exists, hours 00-23, minutes and seconds 00-59; nothing for
// any other text.
std::optional<std::int64_t> ParseReceptionTime(std::string_view text);

}  // namespace orvilex
