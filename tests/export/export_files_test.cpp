// The two export files, byte for byte: the semicolon table of all records and
// the fixed-width listing of one record.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "decoding/kiss_decoder.h"
#include "decoding/raw_frame_log.h"
#include "decoding/record_store.h"
#include "export/csv_table.h"
#include "export/telemetry_listing.h"
#include "support/kiss_log_writer.h"
#include "support/temp_path.h"

namespace orvilex {
namespace {

// Whether it was written; the reason into *error otherwise.
bool Written(const orvilex::Status& status, std::string* error) {
  *error = status.Error;
  // The text is copied on success too, so one string can serve several calls and holds the outcome
  // of the latest.
  return status.Ok();
}

using testing::KissLogWriter;
using testing::TelemetryExtras;

// Record 1: counts chosen to exercise every formula and the edge counts.
std::vector<std::uint16_t> FirstCounts() {
  std::vector<std::uint16_t> c(80);
  // Spreads the counts over 0..4095: i = 47, a No-Data field written as its bare count, gives
  // 24422 mod 4096 = 3942. The entries set below replace this pattern.
  for (int i = 0; i < 80; ++i) c[i] = static_cast<std::uint16_t>((i * 517 + 123) % 4096);
  c[0] = 0;
  c[1] = 4095;
  // This count and the 65535 after it lie above the 12-bit range 0..4095 and are not clipped: 4096
  // gives 555.56 mA and 65535 gives 8888.75 mA.
  c[2] = 4096;
  c[3] = 65535;
  // Field 48 is the Magfield reference, here 2.50 V, and the three axis fields after it are
  // measured from it. Field 49 has count 880, which is 1168 below: 1168 * 5 / 4096 = 1.4258 V,
  // written as -142.58.
  c[48] = 2048;
  return c;
}

// Decodes record 1 above and record 2 (every count 4096, no flags,
// satellite time FF FF FF FF) into the store.
void LoadTwoRecords(RecordStore& store) {
  RawFrameLog raw;
  KissDecoder decoder(store, raw);
  TelemetryExtras first;
  // Only the lowest bit of a status byte counts: these five give 1, 0, 1, 0, 1, though FE has its
  // seven other bits set.
  first.Status = {0x01, 0xFE, 0x03, 0x00, 0xFF};
  // The time is sent in tenths of a second: 7540 is 754 s, which the listing also shows as 0d
  // 00:12:34.
  first.SatelliteTime = 7540;
  TelemetryExtras second;
  // The largest 32-bit value has to stay unsigned: 4294967295 tenths are 429496729.50 s, not
  // -0.10.
  second.SatelliteTime = 0xFFFFFFFF;
  KissLogWriter log;
  // The stamp text stands before the first frame only. The semicolon table has no column for it,
  // so neither expected line depends on it.
  log.TimeStampText("2014-09-08 10:21:33.120 UTC;1;2;3")
      .Telemetry(FirstCounts(), first)
      .Telemetry(std::vector<std::uint16_t>(80, 4096), second);
  decoder.DecodeBytes(log.Bytes().data(), log.Size());
  // ASSERT_EQ works just in functions that return void, so the store comes back through the
  // parameter. It leaves this function only; the calling test goes on.
  ASSERT_EQ(store.Count(), 2);
}

// Each caption is followed by a semicolon, the last one too, so the line ends in ";" and CRLF.
// Captions keep their trailing blanks and come without units, and "CAM1, CAM2" needs no quotes, as
// a comma parts nothing here.
const char kCsvHeader[] =
    "+X Solar cell1 Curr;-X Solar cell1 Curr;-X Solar cell2 Curr;-Y Solar cell1 Curr;-Y Solar "
    "cell2 Curr;"
    "-Y Solar cell3 Curr;+Y Solar cell1 Curr;+Y Solar cell2 Curr;+Y Solar cell3 Curr;+Z Solar "
    "cell1 Curr;"
    "+Z Solar cell2 Curr;+Z Solar cell3 Curr;-Z Solar cell1 Curr;-Z Solar cell2 Curr;-Z Solar "
    "cell3 Curr;"
    "Bus current ;Bus voltage ;Sat surface+X;Sat surface+Y;Sat surface+Z;Sat surface-X;"
    "Sat surface-Y;Sat surface-Z;Batt 2;Batt 1;Receiver2;Transmitter2;Receiver1;Transmitter1;"
    "Gyro sensor Y axis;Gyro sensor X axis;Gyro sensor Z axis;Magnetic field sensor;Magnetic valve "
    "1;"
    "storage box top;ADC board;EPS board;CDH1 board;CAM3 board;FMR1 board;bottom of membrane;"
    "InflatableTube1;InflatableTube2;Inside pipe;Inside storage box;prim pressure;sec pressure;"
    "No-Data;Magfield Ref value;Magfield Y axis;Magfield X axis;Magfield Z axis;Gyro Y axis;"
    "Gyro X axis;Gyro Z axis;No-Data;Sun sensor 1+X;Sun sensor 1-X;Sun sensor 1+Y;Sun sensor 1-Y;"
    "Sun sensor 2+X;Sun sensor 2-X;Sun sensor 2+Y;Sun sensor 2-Y;Sun sensor 4-Y;Sun sensor 4+Y;"
    "Sun sensor 4-X;Sun sensor 4+X;Sun sensor 3-Y;Sun sensor 3+Y;Sun sensor 3-X;Sun sensor 3+X;"
    "Sun sensor 6-Y;Sun sensor 6+Y;Sun sensor 6-X;Sun sensor 6+X;Sun sensor 5-Y;Sun sensor 5+Y;"
    "Sun sensor 5-X;Sun sensor 5+X ;Shunt 1;Shunt 2;ADC;CAM1, CAM2;CAM3;Satellite Time;"
    "\r\n";

// Values have two decimals and a decimal comma. The first four show the chosen counts 0, 4095,
// 4096 and 65535, the No-Data fields show their bare counts 3942 and 3982, and the status flags
// are written as numbers, 1,00 or 0,00.
const char kCsvFirstRecordComma[] =
    "0,00;555,42;555,56;8888,75;297,17;367,30;437,42;507,54;22,11;92,23;162,35;232,48;"
    "302,60;372,72;442,84;9233,40;0,25;67,64;39,46;16,02;-7,17;-32,54;-52,64;-79,48;88,98;"
    "62,66;40,03;13,70;-9,49;-26,63;-54,33;-58,22;82,87;61,04;37,43;13,41;-10,18;-33,56;"
    "-55,16;-79,58;81,64;59,37;35,31;10,33;-10,22;14688,85;173,01;3942,00;2,50;-142,58;"
    "-79,47;-16,36;0,43;-0,98;1,57;3982,00;0,49;1,12;1,75;2,39;3,02;3,65;4,28;4,91;0,54;"
    "1,17;1,80;2,43;3,07;3,70;4,33;4,96;0,59;1,22;1,85;2,48;3,11;3,75;4,38;0,01;1,00;0,00;"
    "1,00;0,00;1,00;754,00;"
    "\r\n";

// With count 4096 throughout, currents and voltages show 555,56, 10000,00 or 5,00. The Magfield
// axes are 0,00 because their counts equal the reference. The temperatures differ although the
// counts don't, -86,17 against -88,60, as the sensors have conversions of their own, so two
// swapped sensors would show here.
const char kCsvSecondRecordComma[] =
    "555,56;555,56;555,56;555,56;555,56;555,56;555,56;555,56;555,56;555,56;555,56;555,56;"
    "555,56;555,56;555,56;10000,00;5,00;-86,17;-88,60;-84,78;-87,11;-90,65;-87,68;-91,86;"
    "-89,61;-89,76;-88,81;-89,36;-90,62;-69,70;-85,39;-66,94;-83,77;-91,05;-85,80;-88,98;"
    "-88,16;-88,56;-86,08;-88,05;-91,81;-89,18;-90,64;-90,63;-88,21;20689,66;206,90;4096,00;"
    "5,00;0,00;0,00;0,00;2,23;-2,22;2,25;4096,00;5,00;5,00;5,00;5,00;5,00;5,00;5,00;5,00;"
    "5,00;5,00;5,00;5,00;5,00;5,00;5,00;5,00;5,00;5,00;5,00;5,00;5,00;5,00;5,00;5,00;0,00;"
    "0,00;0,00;0,00;0,00;429496729,50;"
    "\r\n";

// The same record as kCsvFirstRecordComma with a point for each decimal comma; the choice of
// separator changes nothing else.
const char kCsvFirstRecordPoint[] =
    "0.00;555.42;555.56;8888.75;297.17;367.30;437.42;507.54;22.11;92.23;162.35;232.48;"
    "302.60;372.72;442.84;9233.40;0.25;67.64;39.46;16.02;-7.17;-32.54;-52.64;-79.48;88.98;"
    "62.66;40.03;13.70;-9.49;-26.63;-54.33;-58.22;82.87;61.04;37.43;13.41;-10.18;-33.56;"
    "-55.16;-79.58;81.64;59.37;35.31;10.33;-10.22;14688.85;173.01;3942.00;2.50;-142.58;"
    "-79.47;-16.36;0.43;-0.98;1.57;3982.00;0.49;1.12;1.75;2.39;3.02;3.65;4.28;4.91;0.54;"
    "1.17;1.80;2.43;3.07;3.70;4.33;4.96;0.59;1.22;1.85;2.48;3.11;3.75;4.38;0.01;1.00;0.00;"
    "1.00;0.00;1.00;754.00;"
    "\r\n";

// istreambuf_iterator skips no blanks, unlike >>, so the captions' trailing blanks and the CRLFs
// reach the comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CsvTableTest, CaptionLineOnlyWithoutRecords) {
  RecordStore empty;
  const std::string text = CsvTableText(CatalogueCaptions(), empty, '.');
  EXPECT_EQ(text, kCsvHeader);
  // Trailing blanks of captions stay: "Bus current " directly followed by ";".
  EXPECT_NE(text.find(";Bus current ;Bus voltage ;"), std::string::npos);
  EXPECT_NE(text.find(";Sun sensor 5+X ;Shunt 1;"), std::string::npos);
}

TEST(CsvTableTest, ExactBytesOfTwoRecords) {
  RecordStore store;
  LoadTwoRecords(store);
  EXPECT_EQ(CsvTableText(CatalogueCaptions(), store, ','),
            std::string(kCsvHeader) + kCsvFirstRecordComma + kCsvSecondRecordComma);
  const std::string point = CsvTableText(CatalogueCaptions(), store, '.');
  // sizeof counts the closing NUL of each literal, hence the two "- 1". The cut leaves out record
  // 2, which has no expected text with points.
  EXPECT_EQ(point.substr(0, sizeof kCsvHeader - 1 + sizeof kCsvFirstRecordPoint - 1),
            std::string(kCsvHeader) + kCsvFirstRecordPoint);
}

TEST(CsvTableTest, WritesTheFileAndReportsFailure) {
  RecordStore store;
  LoadTwoRecords(store);
  const std::string path = testing::TempPath("csv_table_test.csv");
  std::string error;
  ASSERT_TRUE(Written(WriteCsvTableFile(path, CatalogueCaptions(), store, ','), &error)) << error;
  EXPECT_EQ(ReadFile(path), std::string(kCsvHeader) + kCsvFirstRecordComma + kCsvSecondRecordComma);
  std::remove(path.c_str());

  // The missing directory makes the write fail, and error now holds the system's message in place
  // of what the first call left there.
  EXPECT_FALSE(Written(
      WriteCsvTableFile(testing::TempPath("no_such_dir/x.csv"), CatalogueCaptions(), store, ','),
      &error));
  EXPECT_EQ(error, "No such file or directory");
}

TEST(CsvTableTest, HugeValuesAreWrittenWhole) {
  // Far beyond any telemetry value, but the text is still printf's, uncut.
  RecordStore store;
  double values[kFieldCount];
  for (double& v : values) v = -1e300;
  store.Append("", 0, 0, 0, values);
  const std::string text = CsvTableText(CatalogueCaptions(), store, '.');
  // 1e300 has no exact double; these are the 301 digits of the nearest one. With the sign and two
  // decimals that makes 305 characters before the semicolon, more than a buffer sized for
  // telemetry values would hold.
  const std::string item =
      "-10000000000000000525047602552044202487044685811081591549158541155118024579889"
      "081957863713750804478640437044438328838781769425232353604305756447921847867069"
      "828483872009265758037378302337947880900593689532349707999450811190389676408800"
      "74652742780142494579258788820056842838115669472196386865459400540160.00;";
  std::string line;
  // 86 such items make a line of more than 26000 characters, so the line as a whole has to be free
  // to grow as well.
  for (int i = 0; i < kFieldCount; ++i) line += item;
  EXPECT_EQ(text, std::string(kCsvHeader) + line + "\r\n");
}

// The listing of record 1 as the window shows it.
const char* const kListingOfFirstRecord[] = {
    "Orvilex   DAVEZO housekeeping telemetry, by Varnok",
    "======================================================",
    "",
    "+X Solar cell1 Curr             0.00      mA         |  -X Solar cell1 Curr             "
    "555.42    mA      ",
    "-X Solar cell2 Curr             555.56    mA         |  -Y Solar cell1 Curr             "
    "8888.75   mA      ",
    "-Y Solar cell2 Curr             297.17    mA         |  -Y Solar cell3 Curr             "
    "367.30    mA      ",
    "+Y Solar cell1 Curr             437.42    mA         |  +Y Solar cell2 Curr             "
    "507.54    mA      ",
    "+Y Solar cell3 Curr             22.11     mA         |  +Z Solar cell1 Curr             92.23 "
    "    mA      ",
    "+Z Solar cell2 Curr             162.35    mA         |  +Z Solar cell3 Curr             "
    "232.48    mA      ",
    "-Z Solar cell1 Curr             302.60    mA         |  -Z Solar cell2 Curr             "
    "372.72    mA      ",
    "-Z Solar cell3 Curr             442.84    mA         |  Bus current                     "
    "9233.40   mA      ",
    "Bus voltage                     0.25      V          |  Sat surface+X                   67.64 "
    "    C       ",
    "Sat surface+Y                   39.46     C          |  Sat surface+Z                   16.02 "
    "    C       ",
    "Sat surface-X                   -7.17     C          |  Sat surface-Y                   "
    "-32.54    C       ",
    "Sat surface-Z                   -52.64    C          |  Batt 2                          "
    "-79.48    C       ",
    "Batt 1                          88.98     C          |  Receiver2                       62.66 "
    "    C       ",
    "Transmitter2                    40.03     C          |  Receiver1                       13.70 "
    "    C       ",
    "Transmitter1                    -9.49     C          |  Gyro sensor Y axis              "
    "-26.63    C       ",
    "Gyro sensor X axis              -54.33    C          |  Gyro sensor Z axis              "
    "-58.22    C       ",
    "Magnetic field sensor           82.87     C          |  Magnetic valve 1                61.04 "
    "    C       ",
    "storage box top                 37.43     C          |  ADC board                       13.41 "
    "    C       ",
    "EPS board                       -10.18    C          |  CDH1 board                      "
    "-33.56    C       ",
    "CAM3 board                      -55.16    C          |  FMR1 board                      "
    "-79.58    C       ",
    "bottom of membrane              81.64     C          |  InflatableTube1                 59.37 "
    "    C       ",
    "InflatableTube2                 35.31     C          |  Inside pipe                     10.33 "
    "    C       ",
    "Inside storage box              -10.22    C          |  prim pressure                   "
    "14688.85  kPA     ",
    "sec pressure                    173.01    kPA        |  No-Data                         "
    "3942.00           ",
    "Magfield Ref value              2.50      V          |  Magfield Y axis                 "
    "-142.58   \xB5"
    "T      ",
    "Magfield X axis                 -79.47    \xB5"
    "T         |  Magfield Z axis                 -16.36    \xB5"
    "T      ",
    "Gyro Y axis                     0.43      r/s        |  Gyro X axis                     -0.98 "
    "    r/s     ",
    "Gyro Z axis                     1.57      r/s        |  No-Data                         "
    "3982.00           ",
    "Sun sensor 1+X                  0.49      V          |  Sun sensor 1-X                  1.12  "
    "    V       ",
    "Sun sensor 1+Y                  1.75      V          |  Sun sensor 1-Y                  2.39  "
    "    V       ",
    "Sun sensor 2+X                  3.02      V          |  Sun sensor 2-X                  3.65  "
    "    V       ",
    "Sun sensor 2+Y                  4.28      V          |  Sun sensor 2-Y                  4.91  "
    "    V       ",
    "Sun sensor 4-Y                  0.54      V          |  Sun sensor 4+Y                  1.17  "
    "    V       ",
    "Sun sensor 4-X                  1.80      V          |  Sun sensor 4+X                  2.43  "
    "    V       ",
    "Sun sensor 3-Y                  3.07      V          |  Sun sensor 3+Y                  3.70  "
    "    V       ",
    "Sun sensor 3-X                  4.33      V          |  Sun sensor 3+X                  4.96  "
    "    V       ",
    "Sun sensor 6-Y                  0.59      V          |  Sun sensor 6+Y                  1.22  "
    "    V       ",
    "Sun sensor 6-X                  1.85      V          |  Sun sensor 6+X                  2.48  "
    "    V       ",
    "Sun sensor 5-Y                  3.11      V          |  Sun sensor 5+Y                  3.75  "
    "    V       ",
    "Sun sensor 5-X                  4.38      V          |  Sun sensor 5+X                  0.01  "
    "    V       ",
    "Shunt 1                         ON                   |  Shunt 2                         OFF   "
    "            ",
    "ADC                             ACT                  |  CAM1, CAM2                      STOP  "
    "            ",
    "CAM3                            ACT                  |  Satellite Time                  754 "
    "-> 0d 00:12:34s       ",
};

std::string Joined(const char* const* lines, std::size_t count) {
  std::string text;
  // The last line gets its CRLF too, as the listing ends with one. The count has to be passed
  // because the array arrives as a bare pointer.
  for (std::size_t i = 0; i < count; ++i) text += std::string(lines[i]) + "\r\n";
  return text;
}

TEST(TelemetryListingTest, ExactLinesOfADecodedRecord) {
  RecordStore store;
  LoadTwoRecords(store);
  // Goes through both steps: ListingFieldsOfRecord makes the caption, value and unit texts of
  // record 1, and TelemetryListingText lays them out two fields to a line. Here the flags become
  // words such as ON, OFF, ACT or STOP, and the micro sign stays the single byte B5, unlike in the
  // comma table.
  const std::string text = TelemetryListingText(ListingFieldsOfRecord(store, 1, '.'));
  EXPECT_EQ(text, Joined(kListingOfFirstRecord, std::size(kListingOfFirstRecord)));
  EXPECT_EQ(std::string(kListingTitleLine).substr(0, 10), "Orvilex   ");
}

TEST(TelemetryListingTest, LinesAre106CharactersUnlessATextIsLonger) {
  ListingFields fields;
  for (int i = 0; i < kFieldCount; ++i) fields[i] = {"c", "v", "u"};
  fields[85].ValueText = "754 -> 0d 00:12:34";  // 18 characters in a 10-character column
  fields[0].Caption = std::string(40, 'L');     // longer than its 32 characters
  const std::string text = TelemetryListingText(fields);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    // A line without CRLF has to end the test here: npos + 2 wraps round to 1, so the loop would
    // start over and never finish.
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  // Three heading lines and 86 / 2 = 43 lines with two fields each.
  ASSERT_EQ(lines.size(), 46u);
  EXPECT_EQ(lines[1], std::string(54, '='));
  EXPECT_EQ(lines[2], "");
  // A long caption isn't cut: its 40 characters fill the 32 of the column and 8 more, the value
  // follows with no blank between, and the rest of the line moves right by 8.
  EXPECT_EQ(lines[3],
            std::string(40, 'L') +
                "v         u          |  c                               v         u       ");
  for (int i = 4; i < 45; ++i) EXPECT_EQ(lines[i].size(), 106u) << i;
  // Field 85 is the right half of the last line. Its 18 characters overrun the value column by 8,
  // so the unit stands directly behind them and the line has 114 characters.
  EXPECT_EQ(lines[45],
            "c                               v         u          |  c                             "
            "  754 -> 0d 00:12:34u       ");
}

TEST(TelemetryListingTest, EmptyBoxesGiveCaptionsAndUnitsOnly) {
  RecordStore empty;
  // Asking an empty store for record 1 is allowed and gives fields with empty values, whose
  // columns are filled with blanks.
  const std::string text = TelemetryListingText(ListingFieldsOfRecord(empty, 1, '.'));
  EXPECT_NE(text.find("\r\n+X Solar cell1 Curr                       mA         |  -X Solar cell1 "
                      "Curr                       mA      \r\n"),
            std::string::npos);
  // 108 is one full line of 106 characters and its CRLF.
  EXPECT_EQ(text.substr(text.size() - 108),
            "CAM3                                                 |  Satellite Time                "
            "            s       \r\n");
  // A record number outside 1..Count leaves every box empty, too.
  RecordStore store;
  LoadTwoRecords(store);
  EXPECT_EQ(TelemetryListingText(ListingFieldsOfRecord(store, 3, '.')), text);
  // Records count from 1, so 0 lies just below the range, and 3 above lies just past the two
  // records.
  EXPECT_EQ(TelemetryListingText(ListingFieldsOfRecord(store, 0, '.')), text);
}

TEST(TelemetryListingTest, WritesTheFileAndReportsFailure) {
  RecordStore store;
  LoadTwoRecords(store);
  const ListingFields fields = ListingFieldsOfRecord(store, 1, '.');
  const std::string path = testing::TempPath("listing_test.tlm");
  std::string error;
  ASSERT_TRUE(Written(WriteTelemetryListingFile(path, fields), &error)) << error;
  EXPECT_EQ(ReadFile(path), Joined(kListingOfFirstRecord, std::size(kListingOfFirstRecord)));
  std::remove(path.c_str());

  // A directory takes the file's name, so opening it for writing fails with a different error than
  // a missing directory does, and the Status has to carry that one.
  const std::string dir = testing::TempPath("listing_dir.tlm");
  ::mkdir(dir.c_str(), 0755);
  EXPECT_FALSE(Written(WriteTelemetryListingFile(dir, fields), &error));
  EXPECT_EQ(error, "Is a directory");
  ::rmdir(dir.c_str());
}

}  // namespace
}  // namespace orvilex
