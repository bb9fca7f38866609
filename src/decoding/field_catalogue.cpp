/*
 * Holds the constant table that says, for each telemetry field index, which caption and unit it
 * has, where it sits on the window's tab pages and how its value is to be shown. Single lookups,
 * the whole-table view and the caption copy all read this one array, so a changed row reaches all
 * of them. The array is never written after it is set up, so calls need no particular order.
 * Lookups hand out references into it, while the captions are copied into strings the caller owns.
 */
#include "decoding/field_catalogue.h"

namespace orvilex {
namespace {

// Short page names for the table rows. Mind that kS is SunSensors, while Status is kU.
constexpr TabPage kT = TabPage::Temperatures;
constexpr TabPage kE = TabPage::EpsAdcs;
constexpr TabPage kS = TabPage::SunSensors;
constexpr TabPage kU = TabPage::Status;
constexpr TabPage kN = TabPage::NotShown;
constexpr DisplayKind kNum = DisplayKind::Number;

// A row's position must equal its Index, because lookups go by position and never search. Column
// and Row are independent of that order: fields 42, 43 and 44 sit in rows 10, 9 and 8 of column 3.
// Rows with kN carry 0, 0 as their place. A row too many does not compile, but a missing one would
// leave a zeroed entry at the end with null texts. In "\xB5T" the hex escape ends at T only
// because T is no hex digit; a following letter from A to F would be read as part of the number.
const std::array<FieldInfo, kFieldCount> kFields = {{
    {0, "+X Solar cell1 Curr", "mA", kE, 1, 1, kNum},
    {1, "-X Solar cell1 Curr", "mA", kE, 1, 2, kNum},
    {2, "-X Solar cell2 Curr", "mA", kE, 1, 3, kNum},
    {3, "-Y Solar cell1 Curr", "mA", kE, 1, 4, kNum},
    {4, "-Y Solar cell2 Curr", "mA", kE, 1, 5, kNum},
    {5, "-Y Solar cell3 Curr", "mA", kE, 1, 6, kNum},
    {6, "+Y Solar cell1 Curr", "mA", kE, 1, 7, kNum},
    {7, "+Y Solar cell2 Curr", "mA", kE, 1, 8, kNum},
    {8, "+Y Solar cell3 Curr", "mA", kE, 1, 9, kNum},
    {9, "+Z Solar cell1 Curr", "mA", kE, 2, 1, kNum},
    {10, "+Z Solar cell2 Curr", "mA", kE, 2, 2, kNum},
    {11, "+Z Solar cell3 Curr", "mA", kE, 2, 3, kNum},
    {12, "-Z Solar cell1 Curr", "mA", kE, 2, 4, kNum},
    {13, "-Z Solar cell2 Curr", "mA", kE, 2, 5, kNum},
    {14, "-Z Solar cell3 Curr", "mA", kE, 2, 6, kNum},
    {15, "Bus current ", "mA", kE, 2, 8, kNum},
    {16, "Bus voltage ", "V", kE, 2, 9, kNum},
    {17, "Sat surface+X", "C", kT, 1, 1, kNum},
    {18, "Sat surface+Y", "C", kT, 1, 2, kNum},
    {19, "Sat surface+Z", "C", kT, 1, 3, kNum},
    {20, "Sat surface-X", "C", kT, 1, 4, kNum},
    {21, "Sat surface-Y", "C", kT, 1, 5, kNum},
    {22, "Sat surface-Z", "C", kT, 1, 6, kNum},
    {23, "Batt 2", "C", kT, 1, 8, kNum},
    {24, "Batt 1", "C", kT, 1, 9, kNum},
    {25, "Receiver2", "C", kT, 2, 1, kNum},
    {26, "Transmitter2", "C", kT, 2, 2, kNum},
    {27, "Receiver1", "C", kT, 2, 3, kNum},
    {28, "Transmitter1", "C", kT, 2, 4, kNum},
    {29, "Gyro sensor Y axis", "C", kT, 2, 5, kNum},
    {30, "Gyro sensor X axis", "C", kT, 2, 6, kNum},
    {31, "Gyro sensor Z axis", "C", kT, 2, 7, kNum},
    {32, "Magnetic field sensor", "C", kT, 2, 8, kNum},
    {33, "Magnetic valve 1", "C", kT, 2, 9, kNum},
    {34, "storage box top", "C", kT, 2, 10, kNum},
    {35, "ADC board", "C", kT, 3, 1, kNum},
    {36, "EPS board", "C", kT, 3, 2, kNum},
    {37, "CDH1 board", "C", kT, 3, 3, kNum},
    {38, "CAM3 board", "C", kT, 3, 4, kNum},
    {39, "FMR1 board", "C", kT, 3, 5, kNum},
    {40, "bottom of membrane", "C", kT, 3, 6, kNum},
    {41, "InflatableTube1", "C", kT, 3, 7, kNum},
    {42, "InflatableTube2", "C", kT, 3, 10, kNum},
    {43, "Inside pipe", "C", kT, 3, 9, kNum},
    {44, "Inside storage box", "C", kT, 3, 8, kNum},
    {45, "prim pressure", "kPA", kE, 3, 9, kNum},
    {46, "sec pressure", "kPA", kE, 3, 8, kNum},
    {47, "No-Data", "", kN, 0, 0, kNum},
    {48, "Magfield Ref value", "V", kN, 0, 0, kNum},
    {49, "Magfield Y axis", "\xB5T", kE, 3, 6, kNum},
    {50, "Magfield X axis", "\xB5T", kE, 3, 5, kNum},
    {51, "Magfield Z axis", "\xB5T", kE, 3, 4, kNum},
    {52, "Gyro Y axis", "r/s", kE, 3, 3, kNum},
    {53, "Gyro X axis", "r/s", kE, 3, 2, kNum},
    {54, "Gyro Z axis", "r/s", kE, 3, 1, kNum},
    {55, "No-Data", "", kN, 0, 0, kNum},
    {56, "Sun sensor 1+X", "V", kS, 1, 4, kNum},
    {57, "Sun sensor 1-X", "V", kS, 1, 3, kNum},
    {58, "Sun sensor 1+Y", "V", kS, 1, 2, kNum},
    {59, "Sun sensor 1-Y", "V", kS, 1, 1, kNum},
    {60, "Sun sensor 2+X", "V", kS, 1, 8, kNum},
    {61, "Sun sensor 2-X", "V", kS, 1, 7, kNum},
    {62, "Sun sensor 2+Y", "V", kS, 1, 6, kNum},
    {63, "Sun sensor 2-Y", "V", kS, 1, 5, kNum},
    {64, "Sun sensor 4-Y", "V", kS, 2, 5, kNum},
    {65, "Sun sensor 4+Y", "V", kS, 2, 6, kNum},
    {66, "Sun sensor 4-X", "V", kS, 2, 7, kNum},
    {67, "Sun sensor 4+X", "V", kS, 2, 8, kNum},
    {68, "Sun sensor 3-Y", "V", kS, 2, 1, kNum},
    {69, "Sun sensor 3+Y", "V", kS, 2, 2, kNum},
    {70, "Sun sensor 3-X", "V", kS, 2, 3, kNum},
    {71, "Sun sensor 3+X", "V", kS, 2, 4, kNum},
    {72, "Sun sensor 6-Y", "V", kS, 3, 5, kNum},
    {73, "Sun sensor 6+Y", "V", kS, 3, 6, kNum},
    {74, "Sun sensor 6-X", "V", kS, 3, 7, kNum},
    {75, "Sun sensor 6+X", "V", kS, 3, 8, kNum},
    {76, "Sun sensor 5-Y", "V", kS, 3, 1, kNum},
    {77, "Sun sensor 5+Y", "V", kS, 3, 2, kNum},
    {78, "Sun sensor 5-X", "V", kS, 3, 3, kNum},
    {79, "Sun sensor 5+X ", "V", kS, 3, 4, kNum},
    {80, "Shunt 1", "", kU, 1, 1, DisplayKind::OnOffFlag},
    {81, "Shunt 2", "", kU, 1, 2, DisplayKind::OnOffFlag},
    {82, "ADC", "", kU, 1, 3, DisplayKind::ActStopFlag},
    {83, "CAM1, CAM2", "", kU, 1, 4, DisplayKind::ActStopFlag},
    {84, "CAM3", "", kU, 1, 5, DisplayKind::ActStopFlag},
    {85, "Satellite Time", "s", kU, 1, 6, DisplayKind::ElapsedSeconds},
}};

}  // namespace

// Gives a valid reference for any index: 85 yields "Satellite Time", while -1 and 86 yield the
// placeholder, whose Index of -1 tells it apart from real fields that are not shown, such as 47.
const FieldInfo& FieldCatalogue::Field(int index) {
  // Static, so the returned reference stays valid after the call.
  static const FieldInfo kNoField{-1, "", "", TabPage::NotShown, 0, 0, DisplayKind::Number};
  // Must come before the cast below, which would turn a negative index into a huge one; the
  // array's operator[] is not required to check bounds.
  if (index < 0 || index >= kFieldCount) return kNoField;
  return kFields[static_cast<std::size_t>(index)];
}

// Builds a fresh set of strings on each call, so a caller can alter its texts without touching the
// table. Trailing blanks survive, as in "Bus current ".
FieldTexts CatalogueCaptions() {
  FieldTexts texts;
  for (int i = 0; i < kFieldCount; ++i) texts[i] = kFields[static_cast<std::size_t>(i)].Caption;
  return texts;
}

// The position in the returned array is the field index, as in the table itself.
const std::array<FieldInfo, kFieldCount>& FieldCatalogue::All() { return kFields; }

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// page added without a title.
const char* FieldCatalogue::PageTitle(TabPage page) {
  switch (page) {
    case TabPage::Temperatures: return "Temperatures";
    case TabPage::EpsAdcs: return "EPS / ADCS";
    case TabPage::SunSensors: return "Sun Sensors";
    case TabPage::Status: return "Status";
    case TabPage::NotShown: break;
  }
  // Reached for NotShown and for any value outside the enumerators, so the result is never null.
  return "";
}

}  // namespace orvilex
