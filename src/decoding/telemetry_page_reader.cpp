#include "decoding/telemetry_page_reader.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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

// Whether a number token follows the grammar of RFC 8259,
// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, whatever its size: the
// parser's own number reading stops at what a double or a 64-bit integer
// holds, which JSON does not limit (a page with "id": 1e400 is still JSON).
bool IsJsonNumber(std::string_view token) {
  while (!token.empty() && IsJsonBlank(token.back())) token.remove_suffix(1);
  std::size_t i = 0;
  const auto digits = [&token, &i] {
    const std::size_t start = i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
    return i - start;
  };
  if (i < token.size() && token[i] == '-') ++i;
  if (i < token.size() && token[i] == '0') {
    ++i;
  } else if (digits() == 0) {
    return false;
  }
  if (i < token.size() && token[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == token.size();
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
    if (std::move(member).get(field) || !KeyText(field, key) ||
        !CheckValue(field.value(), depth + 1)) {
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
    case od::json_type::number: return IsJsonNumber(value.raw_json_token());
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

// The entries found while the page is walked. A frame whose digits stand in
// the page as they are is kept as their place in the text, and decoded into
// that same text once the walk is done; one written with escapes is decoded
// at once into side.
struct PageEntries {
  struct Pending {
    std::int64_t Milliseconds;
    std::uint64_t Index;
    std::size_t Offset;  // of the digits in the text, or of the bytes in side
    std::size_t Digits;
    bool InText;
  };
  const char* Text;
  std::size_t Size;
  ReceivedFrameList& Frames;  // gets the skipped entries at once
  std::vector<Pending> Found;
  std::vector<std::uint8_t> Side;
  const std::function<bool()>& Progress;  // after every entry; false stops
  bool Stopped = false;

  void Clear() {
    Found.clear();
    Side.clear();
    Frames.Clear();
  }
};

bool IsHexText(std::string_view hex) {
  for (char c : hex) {
    if (HexDigitValue(c) > 15) return false;
  }
  return true;
}

// Adds the frame of an entry object, or skips it; false when the JSON is bad.
bool TakeEntry(od::object object, std::uint64_t index, PageEntries& entries) {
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
  if (!ms || !frame.IsString || hex.size() % 2 != 0 || !IsHexText(hex)) {
    entries.Frames.Skip(index);
    return true;
  }
  const bool inText = hex.data() >= entries.Text && hex.data() <= entries.Text + entries.Size;
  if (inText) {
    entries.Found.push_back(
        {*ms, index, static_cast<std::size_t>(hex.data() - entries.Text), hex.size(), true});
  } else {
    const std::size_t at = entries.Side.size();
    entries.Side.resize(at + hex.size() / 2);
    DecodeHexPairs(hex.data(), hex.size(), entries.Side.data() + at);
    entries.Found.push_back({*ms, index, at, hex.size(), false});
  }
  return true;
}

bool TakeEntries(od::array array, PageEntries& entries) {
  std::uint64_t index = 0;
  for (auto element : array) {
    if (entries.Progress && !entries.Progress()) {
      entries.Stopped = true;
      return false;
    }
    od::value item;
    od::json_type type;
    if (element.get(item) || item.type().get(type)) return false;
    if (type == od::json_type::object) {
      od::object object;
      if (item.get_object().get(object) || !TakeEntry(object, index, entries)) return false;
    } else {
      if (!CheckValue(item, 2)) return false;
      entries.Frames.Skip(index);
    }
    ++index;
  }
  return true;
}

// The members of the top-level object; the entries are those of its last
// "results" member that is an array.
bool TakeResults(od::object object, PageEntries& entries, bool& found) {
  for (auto member : object) {
    od::field field;
    std::string_view key;
    if (std::move(member).get(field) || !KeyText(field, key)) return false;
    od::value value = field.value();
    od::json_type type;
    if (value.type().get(type)) return false;
    if (key == "results" && type == od::json_type::array) {
      od::array array;
      entries.Clear();
      if (value.get_array().get(array) || !TakeEntries(array, entries)) return false;
      found = true;
    } else {
      if (key == "results") {
        entries.Clear();
        found = false;
      }
      if (!CheckValue(value, 1)) return false;
    }
  }
  return true;
}

// Walks the page; false when it is not JSON.
bool WalkPage(const char* text, std::size_t size, PageEntries& entries, bool& hasEntries) {
  od::parser parser;
  od::document document;
  od::value root;
  od::json_type type;
  if (parser.iterate(simdjson::padded_string_view(text, size, size + kTelemetryPagePadding))
          .get(document) ||
      document.get_value().get(root) || root.type().get(type)) {
    return false;
  }
  bool good = false;
  if (type == od::json_type::array) {
    od::array array;
    good = !root.get_array().get(array) && TakeEntries(array, entries);
    hasEntries = good;
  } else if (type == od::json_type::object) {
    od::object object;
    good = !root.get_object().get(object) && TakeResults(object, entries, hasEntries);
  }
  // Nothing may follow the top-level value.
  const char* after = nullptr;
  return good && root.current_location().get(after) == simdjson::OUT_OF_BOUNDS;
}

}  // namespace

PageText::PageText(std::size_t size) : size_(size) {
  if (size < SIZE_MAX - kTelemetryPagePadding) {
    data_.reset(static_cast<char*>(std::malloc(size + kTelemetryPagePadding)));
  }
  if (data_) std::memset(data_.get() + size, 0, kTelemetryPagePadding);
}

PageText::~PageText() = default;

void PageText::ShrinkTo(std::size_t size) {
  if (!data_ || size >= size_) return;
  // realloc to a smaller size may still fail; the larger block then stays.
  char* smaller = static_cast<char*>(std::realloc(data_.get(), size == 0 ? 1 : size));
  if (smaller) {
    data_.release();
    data_.reset(smaller);
  }
  size_ = size;
}

TelemetryPageOutcome ReadTelemetryPage(PageText& text, ReceivedFrameList& frames,
                                       const std::function<bool()>& progress) {
  frames.Clear();
  PageEntries entries{text.Data(), text.Size(), frames, {}, {}, progress};
  bool hasEntries = false;
  const bool json = WalkPage(text.Data(), text.Size(), entries, hasEntries);
  if (entries.Stopped) {
    frames.Clear();
    return TelemetryPageOutcome::Stopped;
  }
  if (!json || !hasEntries) {
    frames.Clear();
    return json ? TelemetryPageOutcome::NoEntryArray : TelemetryPageOutcome::NotJson;
  }
  // The frames' bytes take the place of their digits, from the front of the
  // text on (a frame's bytes never reach past its own digits); the text then
  // shrinks to them, and the frames are kept in the file's order.
  char* const base = text.Data();
  std::size_t used = 0;
  for (PageEntries::Pending& e : entries.Found) {
    const std::size_t bytes = e.Digits / 2;
    std::uint8_t* const out = reinterpret_cast<std::uint8_t*>(base) + used;
    if (e.InText) {
      DecodeHexPairs(base + e.Offset, e.Digits, out);
    } else {
      std::memcpy(out, entries.Side.data() + e.Offset, bytes);
    }
    e.Offset = used;
    if (frames.Keeps(out, bytes)) {
      used += bytes;
    } else {
      e.Digits = SIZE_MAX;  // counted as read, not kept
    }
  }
  entries.Side = std::vector<std::uint8_t>();
  text.ShrinkTo(used);
  const std::uint8_t* const kept = reinterpret_cast<const std::uint8_t*>(text.Data());
  for (const PageEntries::Pending& e : entries.Found) {
    if (e.Digits == SIZE_MAX) {
      frames.CountUnkept();
    } else {
      frames.AddExternal(e.Milliseconds, e.Index, kept + e.Offset, e.Digits / 2);
    }
  }
  frames.Keep(text.Release());
  return TelemetryPageOutcome::Entries;
}

}  // namespace orvilex
