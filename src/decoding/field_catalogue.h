#pragma once
// The constant table of the 86 telemetry fields: caption, unit, place on the
// main window and how the value is shown.

#include <array>
#include <string>

#include "decoding/telemetry_record.h"

namespace orvilex {

// Tab pages of the main window, in the order of their tabs.
enum class TabPage { Temperatures = 0, EpsAdcs = 1, SunSensors = 2, Status = 3, NotShown = -1 };
constexpr int kTabPageCount = 4;

enum class DisplayKind {
  Number,          // "0.00"
  OnOffFlag,       // OFF / ON
  ActStopFlag,     // STOP / ACT
  ElapsedSeconds,  // "754 -> 0d 00:12:34"
};

struct FieldInfo {
  int Index;
  const char* Caption;  // Windows-1252 bytes; trailing blanks are part of it
  const char* Unit;     // Windows-1252 bytes; "\xB5T" is µT
  TabPage Page;
  int Column;  // 1..3, 0 when not shown
  int Row;     // 1..10, 0 when not shown
  DisplayKind Kind;
};

// One text per field, by field index.
using FieldTexts = std::array<std::string, kFieldCount>;

class FieldCatalogue {
 public:
  // Field index 0..85; outside that an entry with empty texts that is not shown.
  static const FieldInfo& Field(int index);
  static const std::array<FieldInfo, kFieldCount>& All();
  static const char* PageTitle(TabPage page);  // "Temperatures", "EPS / ADCS", ...
};

// The captions as the catalogue has them.
FieldTexts CatalogueCaptions();

}  // namespace orvilex
