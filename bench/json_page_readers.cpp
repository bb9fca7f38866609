/*
 * Turns a telemetry page on disk into a list of timed frames by one of up to three parsers, and
 * hashes such a list so that results can be compared. ReadPageWith picks the parser, and each path
 * loads the whole file through ReadPageFile before parsing. The simdjson path hands the text to
 * ReadTelemetryPage, while both nlohmann paths find the entries themselves and pass each object's
 * two strings to TakeEntry. An entry's index counts skipped entries too, so a frame keeps its
 * position in the page's array.
 */
#include "json_page_readers.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "decoding/hex_digits.h"
#include "decoding/telemetry_page_reader.h"
#include "decoding/time_stamp.h"

#ifdef ORVILEX_HAVE_NLOHMANN_JSON
#include <nlohmann/json.hpp>
#endif

namespace orvilex::bench {
namespace {

// The whole file with the padding the program's reader needs; null when it
// cannot be read.
std::unique_ptr<PageText> ReadPageFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  struct stat status {};
  std::unique_ptr<PageText> text;
  if (::fstat(::fileno(f), &status) == 0) {
    const auto size = static_cast<std::size_t>(status.st_size);
    text = std::make_unique<PageText>(size);
    // A read shorter than the size fstat gave drops the buffer, so a partly read page is never
    // parsed; the file is still closed below.
    if (!text->Data() || std::fread(text->Data(), 1, size, f) != size) text.reset();
  }
  std::fclose(f);
  return text;
}

bool ReadWithSimdjson(const std::string& path, ReceivedFrameList& frames) {
  std::unique_ptr<PageText> text = ReadPageFile(path);
  return text && ReadTelemetryPage(*text, frames) == TelemetryPageOutcome::Entries;
}

#ifdef ORVILEX_HAVE_NLOHMANN_JSON

// The frame of the entry at index when its time and digits are good, else
// the entry is skipped: the program reader's rule.
void TakeEntry(std::optional<std::string_view> timestamp, std::optional<std::string_view> hex,
               std::uint64_t index, ReceivedFrameList& frames) {
  std::optional<std::int64_t> ms;
  if (timestamp) ms = ParseIsoTime(*timestamp);
  if (!ms || !hex || hex->size() % 2 != 0) {
    frames.Skip(index);
    return;
  }
  // The digits decode straight into the list's reserved space, two digits to a byte (6 digits need
  // 3 bytes). Add comes only after the decoding succeeds, so a bad digit leads to Skip instead.
  std::uint8_t* out = frames.Reserve(hex->size() / 2);
  if (!DecodeHexPairs(hex->data(), hex->size(), out)) {
    frames.Skip(index);
    return;
  }
  frames.Add(*ms, index, hex->size() / 2);
}

using Json = nlohmann::json;

// A member of an entry that is a string.
std::optional<std::string_view> StringMember(const Json& entry, const char* key) {
  const auto member = entry.find(key);
  if (member == entry.end() || !member->is_string()) return std::nullopt;
  // The view points into the document's own string, so it is good only while the document lives.
  return std::string_view(member->get_ref<const std::string&>());
}

// The page as a document; its entries are read from there.
bool ReadWithNlohmannDom(const std::string& path, ReceivedFrameList& frames) {
  frames.Clear();
  std::unique_ptr<PageText> text = ReadPageFile(path);
  if (!text) return false;
  // The last argument turns exceptions off: malformed text gives a discarded value, tested below.
  const Json page = Json::parse(text->Data(), text->Data() + text->Size(), nullptr, false);
  // The document holds its own copies of the strings, so the text can go before the frames are
  // built. Keeping it would add the file's size to the peak memory.
  text.reset();
  if (page.is_discarded()) return false;
  const Json* entries = &page;
  if (page.is_object()) {
    const auto results = page.find("results");
    if (results == page.end() || !results->is_array()) return false;
    entries = &*results;
  } else if (!page.is_array()) {
    return false;
  }
  std::uint64_t index = 0;
  for (const Json& entry : *entries) {
    if (entry.is_object()) {
      TakeEntry(StringMember(entry, "timestamp"), StringMember(entry, "frame"), index, frames);
    } else {
      frames.Skip(index);
    }
    // Advances for skipped entries too: in [5, {...}] the object has index 1.
    ++index;
  }
  return true;
}

// Takes the entries as the parser reports the values, without a document:
// depth_ counts the arrays and objects open around the value reported.
class EntriesSax final : public nlohmann::json_sax<Json> {
 public:
  explicit EntriesSax(ReceivedFrameList& frames) : frames_(frames) {}
  bool HasEntries() const { return hasEntries_; }

  bool null() override { return Begin(Kind::Other); }
  bool boolean(bool) override { return Begin(Kind::Other); }
  bool number_integer(number_integer_t) override { return Begin(Kind::Other); }
  bool number_unsigned(number_unsigned_t) override { return Begin(Kind::Other); }
  bool number_float(number_float_t, const string_t&) override { return Begin(Kind::Other); }
  bool binary(binary_t&) override { return false; }  // JSON has none
  bool string(string_t& value) override {
    Begin(Kind::Other);
    if (InMember() && member_) {
      member_->IsString = true;
      member_->Text.assign(value);
    }
    return true;
  }
  bool start_object(std::size_t) override {
    // Begin must run before depth_ rises, because it judges the value by the depth of what
    // encloses it.
    Begin(Kind::Object);
    ++depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    Begin(Kind::Array);
    ++depth_;
    return true;
  }
  bool key(string_t& key) override {
    if (depth_ == 1 && topObject_) resultsKey_ = key == "results";
    // Any other key sets member_ to null, so that its value cannot land in the time or the digits.
    if (InMember()) member_ = key == "timestamp" ? &timestamp_ : key == "frame" ? &frame_ : nullptr;
    return true;
  }
  bool end_object() override {
    --depth_;
    // Only the entry's own end brings depth_ back to entriesDepth_. An object nested in an entry
    // ends at least one level deeper and is passed over.
    if (inEntry_ && depth_ == entriesDepth_) {
      inEntry_ = false;
      TakeEntry(timestamp_.View(), frame_.View(), index_++, frames_);
    }
    return true;
  }
  bool end_array() override {
    --depth_;
    // Without this reset, objects in a later array of the top object, which lie at the same depth,
    // would be taken as entries.
    if (entriesDepth_ >= 0 && depth_ == entriesDepth_ - 1) entriesDepth_ = -1;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Kind { Object, Array, Other };
  struct Member {
    bool IsString = false;
    std::string Text;
    std::optional<std::string_view> View() const {
      return IsString ? std::optional<std::string_view>(Text) : std::nullopt;
    }
  };

  // Whether the value or key reported is a member of an entry.
  bool InMember() const { return inEntry_ && depth_ == entriesDepth_ + 1; }

  // At the start of every value, at depth_.
  bool Begin(Kind kind) {
    if (entriesDepth_ >= 0 && depth_ == entriesDepth_) {  // an entry
      if (kind == Kind::Object) {
        inEntry_ = true;
        // The two members are reused from entry to entry; clearing the flags keeps an entry that
        // lacks one from taking the previous entry's text.
        timestamp_.IsString = frame_.IsString = false;
        member_ = nullptr;
      } else {
        frames_.Skip(index_++);
      }
    } else if (InMember()) {
      // With a repeated key the last value counts: a string followed by a number leaves the member
      // missing.
      if (member_) member_->IsString = false;  // a string value sets it again
    } else if (depth_ == 0) {
      topObject_ = kind == Kind::Object;
      if (kind == Kind::Array) StartEntries();
    } else if (depth_ == 1 && topObject_ && resultsKey_) {
      // The entries are those of the last "results" that is an array.
      frames_.Clear();
      // A repeated "results" starts again from index 0, and one that is not an array leaves
      // hasEntries_ false, so the page is refused.
      index_ = 0;
      hasEntries_ = false;
      if (kind == Kind::Array) StartEntries();
    }
    return true;
  }

  void StartEntries() {
    // Called before start_array raises depth_, hence the 1. A bare array gives 1; a "results"
    // array, met at depth 1, gives 2, with the members of its entries at 3.
    entriesDepth_ = depth_ + 1;
    hasEntries_ = true;
  }

  ReceivedFrameList& frames_;
  int depth_ = 0;
  int entriesDepth_ = -1;  // the depth of the entries while they are read
  bool topObject_ = false;
  bool resultsKey_ = false;
  bool hasEntries_ = false;
  bool inEntry_ = false;
  std::uint64_t index_ = 0;
  Member timestamp_, frame_;
  Member* member_ = nullptr;
};

bool ReadWithNlohmannSax(const std::string& path, ReceivedFrameList& frames) {
  frames.Clear();
  std::unique_ptr<PageText> text = ReadPageFile(path);
  if (!text) return false;
  EntriesSax sax(frames);
  // Entries reach frames during this call, so the text has to stay in memory until it returns.
  const bool json = Json::sax_parse(text->Data(), text->Data() + text->Size(), &sax);
  // Valid JSON can still hold no entries, as {"count": 1} does. An error late in the text comes
  // after frames were already added, so they are cleared.
  if (!json || !sax.HasEntries()) {
    frames.Clear();
    return false;
  }
  return true;
}

#endif  // ORVILEX_HAVE_NLOHMANN_JSON

}  // namespace

std::vector<JsonReader> AvailableJsonReaders() {
#ifdef ORVILEX_HAVE_NLOHMANN_JSON
  return {JsonReader::Simdjson, JsonReader::NlohmannDom, JsonReader::NlohmannSax};
#else
  return {JsonReader::Simdjson};
#endif
}

const char* JsonReaderName(JsonReader reader) {
  switch (reader) {
    case JsonReader::Simdjson: return "simdjson";
    case JsonReader::NlohmannDom: return "nlohmann-dom";
    case JsonReader::NlohmannSax: return "nlohmann-sax";
  }
  return "";
}

bool JsonReaderByName(const std::string& name, JsonReader& reader) {
  // Searching only the available readers refuses a name this build lacks; reader is then left
  // unchanged.
  for (JsonReader r : AvailableJsonReaders()) {
    if (name == JsonReaderName(r)) {
      reader = r;
      return true;
    }
  }
  return false;
}

bool ReadPageWith(JsonReader reader, const std::string& path, ReceivedFrameList& frames) {
  switch (reader) {
    case JsonReader::Simdjson: return ReadWithSimdjson(path, frames);
#ifdef ORVILEX_HAVE_NLOHMANN_JSON
    case JsonReader::NlohmannDom: return ReadWithNlohmannDom(path, frames);
    case JsonReader::NlohmannSax: return ReadWithNlohmannSax(path, frames);
#else
    default: break;
#endif
  }
  return false;
}

void AddToDigest(std::uint64_t& digest, std::int64_t milliseconds, std::uint64_t place,
                 const std::uint8_t* bytes, std::size_t size) {
  const auto add = [&digest](const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      // XOR comes before the multiplication, as FNV-1a requires; the unsigned product wraps modulo
      // 2^64.
      digest ^= p[i];
      digest *= 1099511628211ULL;
    }
  };
  // The size is hashed as 64 bits ahead of the bytes, so the digest also marks where each frame
  // ends. The integers are hashed as they lie in memory, so digests compare only between machines
  // of the same byte order.
  const std::uint64_t n = size;
  add(&milliseconds, sizeof milliseconds);
  add(&place, sizeof place);
  add(&n, sizeof n);
  add(bytes, size);
}

std::uint64_t FramesDigest(const ReceivedFrameList& frames) {
  // An empty list gives kEmptyDigest itself. The order of the frames matters, since each one
  // continues from the digest before it.
  std::uint64_t digest = kEmptyDigest;
  for (const ReceivedFrameList::Frame& f : frames.Frames()) {
    AddToDigest(digest, f.Milliseconds, f.Place, f.Bytes, f.Size);
  }
  return digest;
}

}  // namespace orvilex::bench
