// The CSV table on arbitrary records: a caption line and one line per record,
// every line 86 items each followed by ';' and ending in CR LF, no other CR or
// LF; every item the value rounded to two decimals with the chosen separator
// (never "-0.00"), or the C library's text of a NaN or an infinity.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "export/csv_table.h"
#include "fuzz_check.h"
#include "fuzz_records.h"

namespace {

// Checks one number item of a record line against its value.
void CheckItem(const std::string& item, double value, char separator) {
  if (std::isnan(value)) {
    FUZZ_CHECK(item == "nan" || item == "-nan");
    return;
  }
  if (std::isinf(value)) {
    FUZZ_CHECK(item == (value > 0 ? "inf" : "-inf"));
    return;
  }
  FUZZ_CHECK(item != "-0" + std::string(1, separator) + "00");
  std::size_t k = 0;
  if (item[0] == '-') ++k;
  const std::size_t digitsStart = k;
  while (k < item.size() && item[k] >= '0' && item[k] <= '9') ++k;
  FUZZ_CHECK(k > digitsStart);
  FUZZ_CHECK(k + 3 == item.size());
  FUZZ_CHECK(item[k] == separator);
  FUZZ_CHECK(item[k + 1] >= '0' && item[k + 1] <= '9' && item[k + 2] >= '0' && item[k + 2] <= '9');
  std::string plain = item;
  plain[k] = '.';
  const double parsed = std::strtod(plain.c_str(), nullptr);
  FUZZ_CHECK(std::fabs(parsed - value) <= 0.005 * (1 + 1e-9) + std::fabs(value) * 4e-16);
  FUZZ_CHECK((item[0] == '-') == (value < 0 && parsed != 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvilex;
  RecordStore store;
  const char separator = fuzzing::FillStore(data, size, store, 32);
  const FieldTexts captions = CatalogueCaptions();
  const std::string text = CsvTableText(captions, store, separator);

  const std::vector<std::string> lines = fuzzing::CrLfLines(text);
  for (std::size_t line = 0; line < lines.size(); ++line) {
    const std::string& body = lines[line];
    FUZZ_CHECK(body.find('\r') == std::string::npos && body.find('\n') == std::string::npos);
    std::size_t semicolons = 0;
    for (char c : body) semicolons += c == ';';
    FUZZ_CHECK(semicolons == kFieldCount);
    FUZZ_CHECK(!body.empty() && body.back() == ';');
    if (line > 0) {
      const double* values = store.Values(static_cast<int>(line));
      FUZZ_CHECK(values != nullptr);
      std::size_t itemStart = 0;
      for (int f = 0; f < kFieldCount; ++f) {
        const std::size_t itemEnd = body.find(';', itemStart);
        CheckItem(body.substr(itemStart, itemEnd - itemStart), values[f], separator);
        itemStart = itemEnd + 1;
      }
    }
  }
  FUZZ_CHECK(lines.size() == static_cast<std::size_t>(store.Count()) + 1);
  return 0;
}
