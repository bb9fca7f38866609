// The telemetry listing of arbitrary records, as the window shows them and as
// arbitrary texts: always 46 lines ending in CR LF (title, rule, empty line,
// 43 field lines), each field line the fixed columns when the texts fit them.

#include <cstdint>
#include <string>

#include "export/telemetry_listing.h"
#include "fuzz_check.h"
#include "fuzz_records.h"

namespace {

void CheckListing(const orvilex::ListingFields& fields) {
  using namespace orvilex;
  const std::string text = TelemetryListingText(fields);
  const std::vector<std::string> lines = fuzzing::CrLfLines(text);
  int line = 0;
  for (const std::string& body : lines) {
    ++line;
    if (line == 1) FUZZ_CHECK(body == kListingTitleLine);
    if (line == 2) FUZZ_CHECK(body == std::string(54, '='));
    if (line == 3) FUZZ_CHECK(body.empty());
    if (line >= 4 && line <= 46) {
      const ListingField& a = fields[2 * (line - 4)];
      const ListingField& b = fields[2 * (line - 4) + 1];
      const bool fits = a.Caption.size() <= 32 && a.ValueText.size() <= 10 && a.Unit.size() <= 10 &&
                        b.Caption.size() <= 32 && b.ValueText.size() <= 10 && b.Unit.size() <= 8;
      FUZZ_CHECK(body.size() >= 106);
      if (fits) {
        FUZZ_CHECK(body.size() == 106);
        FUZZ_CHECK(body.compare(0, a.Caption.size(), a.Caption) == 0);
        FUZZ_CHECK(body.compare(32, a.ValueText.size(), a.ValueText) == 0);
        FUZZ_CHECK(body.compare(42, a.Unit.size(), a.Unit) == 0);
        FUZZ_CHECK(body.compare(52, 4, " |  ") == 0);
        FUZZ_CHECK(body.compare(56, b.Caption.size(), b.Caption) == 0);
        FUZZ_CHECK(body.compare(88, b.ValueText.size(), b.ValueText) == 0);
        FUZZ_CHECK(body.compare(98, b.Unit.size(), b.Unit) == 0);
      }
    }
  }
  FUZZ_CHECK(line == 46);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvilex;
  RecordStore store;
  const char separator = fuzzing::FillStore(data, size, store, 2);
  // Record 1 (or none), and numbers outside the records, which show empty boxes.
  for (int n : {1, 0, store.Count() + 1}) {
    const ListingFields fields = ListingFieldsOfRecord(store, n, separator);
    if (!store.Contains(n)) {
      for (const ListingField& f : fields) FUZZ_CHECK(f.ValueText.empty());
    }
    CheckListing(fields);
  }

  // Arbitrary texts without line breaks, in place of captions, values and units.
  ListingFields texts;
  std::size_t at = 0;
  for (int f = 0; f < kFieldCount && at < size; ++f) {
    for (std::string* s : {&texts[f].Caption, &texts[f].ValueText, &texts[f].Unit}) {
      const std::size_t length = at < size ? data[at++] % 48 : 0;
      for (std::size_t k = 0; k < length && at < size; ++k, ++at) {
        const char c = static_cast<char>(data[at]);
        s->push_back(c == '\r' || c == '\n' ? ' ' : c);
      }
    }
  }
  CheckListing(texts);
  return 0;
}
