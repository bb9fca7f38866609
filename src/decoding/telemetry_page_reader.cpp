#include "decoding/telemetry_page_reader.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <string_view>

#include <simdjson.h>

#include "decoding/hex_digits.h"
#include "decoding/time_stamp.h"

namespace orvilex {
namespace {

namespace od = simdjson::ondemand;

static_assert(kTelemetryPagePadding >= simdjson::SIMDJSON_PADDING, "padding for the parser");

constexpr int kMaxDepth = 1024;

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text of a key, checked. Keys without escapes are compared as they
// stand in the input; the others are unescaped (which checks the escapes).
bool KeyText(od::field& field, std::string_view& key) {
  const char* raw = field.key().raw();
  const char* p = raw;
  while (*p != '"' && *p != '\\') ++p;  // the closing quote is always there
  if (*p == '"') {
    key = std::string_view(raw, static_cast<std::size_t>(p - raw));
    return true;
  }
  return !field.unescaped_key().get(key);
}

// The content of a string value, checked; as it stands in the input when it
// has no escapes.
bool StringText(od::value& value, std::string_view& text) {
  std::string_view token = value.raw_json_token();
  while (!token.empty() && IsJsonBlank(token.back())) token.remove_suffix(1);
  if (token.size() >= 2 && token.find('\\') == std::string_view::npos) {
    od::raw_json_string raw;
    if (value.get_raw_json_string().get(raw)) return false;
    text = token.substr(1, token.size() - 2);
    return true;
  }
  return !value.get_string().get(text);
}

// Walks a value to its end, so that every part of it is checked.
bool CheckValue(od::value value, int depth);

bool CheckArray(od::array array, int depth) {
  for (auto element : array) {
    od::value item;
    if (element.get(item) || !CheckValue(item, depth + 1)) return false;
  }
  return true;
}

bool CheckObject(od::object object, int depth) {
  for (auto member : object) {
    od::field field;
    std::string_view key;
    if (std::move(member).get(field) || !KeyText(field, key) || !CheckValue(field.value(), depth + 1)) {
      return false;
    }
  }
  return true;
}

bool CheckValue(od::value value, int depth) {
  if (depth > kMaxDepth) return false;
  od::json_type type;
  if (value.type().get(type)) return false;
  switch (type) {
    case od::json_type::array: {
      od::array array;
      return !value.get_array().get(array) && CheckArray(array, depth);
    }
    case od::json_type::object: {
      od::object object;
      return !value.get_object().get(object) && CheckObject(object, depth);
    }
    case od::json_type::number: {
      od::number number;
      return !value.get_number().get(number);
    }
    case od::json_type::string: {
      std::string_view text;
      return StringText(value, text);
    }
    case od::json_type::boolean: {
      bool b = false;
      return !value.get_bool().get(b);
    }
    case od::json_type::null: {
      bool isNull = false;
      return !value.is_null().get(isNull) && isNull;
    }
  }
  return false;
}

// One member of an entry that must be a string.
struct StringMember {
  bool IsString = false;
  std::string_view Text;
};

bool TakeMember(od::value value, StringMember& member, int depth) {
  od::json_type type;
  if (value.type().get(type)) return false;
  if (type != od::json_type::string) {
    member = StringMember{};
    return CheckValue(value, depth);
  }
  member.IsString = StringText(value, member.Text);
  return member.IsString;
}

// Adds the frame of an entry object, or skips it; false when the JSON is bad.
bool TakeEntry(od::object object, std::uint64_t index, ReceivedFrameList& frames) {
  StringMember timestamp;
  StringMember frame;
  constexpr int depth = 3;
  for (auto member : object) {
    od::field field;
    std::string_view key;
    if (std::move(member).get(field) || !KeyText(field, key)) return false;
    bool good;
    if (key == "timestamp") {
      good = TakeMember(field.value(), timestamp, depth);
    } else if (key == "frame") {
      good = TakeMember(field.value(), frame, depth);
    } else {
      good = CheckValue(field.value(), depth);
    }
    if (!good) return false;
  }
  std::optional<std::int64_t> ms;
  if (timestamp.IsString) ms = ParseIsoTime(timestamp.Text);
  const std::string_view hex = frame.Text;
  if (!ms || !frame.IsString || hex.size() % 2 != 0) {
    frames.Skip(index);
    return true;
  }
  std::uint8_t* bytes = frames.Reserve(hex.size() / 2);
  if (!DecodeHexPairs(hex.data(), hex.size(), bytes)) {
    frames.Skip(index);
    return true;
  }
  frames.Add(*ms, index, hex.size() / 2);
  return true;
}

bool TakeEntries(od::array array, ReceivedFrameList& frames) {
  std::uint64_t index = 0;
  for (auto element : array) {
    od::value item;
    od::json_type type;
    if (element.get(item) || item.type().get(type)) return false;
    if (type == od::json_type::object) {
      od::object object;
      if (item.get_object().get(object) || !TakeEntry(object, index, frames)) return false;
    } else {
      if (!CheckValue(item, 2)) return false;
      frames.Skip(index);
    }
    ++index;
  }
  return true;
}

// The members of the top-level object; the entries are those of its last
// "results" member that is an array.
bool TakeResults(od::object object, ReceivedFrameList& frames, bool& found) {
  for (auto member : object) {
    od::field field;
    std::string_view key;
    if (std::move(member).get(field) || !KeyText(field, key)) return false;
    od::value value = field.value();
    od::json_type type;
    if (value.type().get(type)) return false;
    if (key == "results" && type == od::json_type::array) {
      od::array array;
      frames.Clear();
      if (value.get_array().get(array) || !TakeEntries(array, frames)) return false;
      found = true;
    } else {
      if (key == "results") {
        frames.Clear();
        found = false;
      }
      if (!CheckValue(value, 1)) return false;
    }
  }
  return true;
}

}  // namespace

TelemetryPageOutcome ReadTelemetryPage(const char* text, std::size_t size,
                                       ReceivedFrameList& frames) {
  frames.Clear();
  bool hasEntries = false;
  bool good = false;
  od::parser parser;
  od::document document;
  od::value root;
  od::json_type type;
  if (!parser.iterate(simdjson::padded_string_view(text, size, size + kTelemetryPagePadding))
           .get(document) &&
      !document.get_value().get(root) && !root.type().get(type)) {
    if (type == od::json_type::array) {
      od::array array;
      good = !root.get_array().get(array) && TakeEntries(array, frames);
      hasEntries = good;
    } else if (type == od::json_type::object) {
      od::object object;
      good = !root.get_object().get(object) && TakeResults(object, frames, hasEntries);
    }
    // Nothing may follow the top-level value.
    const char* after = nullptr;
    if (good) good = root.current_location().get(after) == simdjson::OUT_OF_BOUNDS;
  }
  if (!good || !hasEntries) {
    frames.Clear();
    return good ? TelemetryPageOutcome::NoEntryArray : TelemetryPageOutcome::NotJson;
  }
  return TelemetryPageOutcome::Entries;
}

}  // namespace orvilex
