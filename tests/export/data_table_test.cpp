// The data table for analysis tools, byte for byte.

#include "export/data_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "decoding/kiss_decoder.h"
#include "decoding/raw_frame_log.h"
#include "support/kiss_log_writer.h"
#include "support/temp_path.h"

namespace orvilex {
namespace {

// Checks the comma table: headings, quoting, time conversion, the form of numbers, empty cells and
// the written file. Records go into a RecordStore, appended directly or decoded from a KISS log,
// and DataTableText turns the whole store into one string. That string is compared with literals
// that start with this heading line, or with what DataTableWriter gives for the same store one
// record at a time, header first. A record line has six leading cells, then one cell per field,
// and ends in CRLF.
const char kHeader[] =
    "record,time_utc,time_stamp,stamp_1,stamp_2,stamp_3,"
    "+X Solar cell1 Curr (mA),-X Solar cell1 Curr (mA),-X Solar cell2 Curr (mA),"
    "-Y Solar cell1 Curr (mA),-Y Solar cell2 Curr (mA),-Y Solar cell3 Curr (mA),"
    "+Y Solar cell1 Curr (mA),+Y Solar cell2 Curr (mA),+Y Solar cell3 Curr (mA),"
    "+Z Solar cell1 Curr (mA),+Z Solar cell2 Curr (mA),+Z Solar cell3 Curr (mA),"
    "-Z Solar cell1 Curr (mA),-Z Solar cell2 Curr (mA),-Z Solar cell3 Curr (mA),"
    "Bus current (mA),Bus voltage (V),"
    "Sat surface+X (C),Sat surface+Y (C),Sat surface+Z (C),"
    "Sat surface-X (C),Sat surface-Y (C),Sat surface-Z (C),Batt 2 (C),Batt 1 (C),"
    "Receiver2 (C),Transmitter2 (C),Receiver1 (C),Transmitter1 (C),"
    "Gyro sensor Y axis (C),Gyro sensor X axis (C),Gyro sensor Z axis (C),"
    "Magnetic field sensor (C),Magnetic valve 1 (C),storage box top (C),ADC board (C),"
    "EPS board (C),CDH1 board (C),CAM3 board (C),FMR1 board (C),bottom of membrane (C),"
    "InflatableTube1 (C),InflatableTube2 (C),Inside pipe (C),Inside storage box (C),"
    "prim pressure (kPA),sec pressure (kPA),No-Data,Magfield Ref value (V),"
    "Magfield Y axis (\xC2\xB5T),Magfield X axis (\xC2\xB5T),Magfield Z axis (\xC2\xB5T),"
    "Gyro Y axis (r/s),Gyro X axis (r/s),Gyro Z axis (r/s),No-Data,"
    "Sun sensor 1+X (V),Sun sensor 1-X (V),Sun sensor 1+Y (V),Sun sensor 1-Y (V),"
    "Sun sensor 2+X (V),Sun sensor 2-X (V),Sun sensor 2+Y (V),Sun sensor 2-Y (V),"
    "Sun sensor 4-Y (V),Sun sensor 4+Y (V),Sun sensor 4-X (V),Sun sensor 4+X (V),"
    "Sun sensor 3-Y (V),Sun sensor 3+Y (V),Sun sensor 3-X (V),Sun sensor 3+X (V),"
    "Sun sensor 6-Y (V),Sun sensor 6+Y (V),Sun sensor 6-X (V),Sun sensor 6+X (V),"
    "Sun sensor 5-Y (V),Sun sensor 5+Y (V),Sun sensor 5-X (V),Sun sensor 5+X (V),"
    "Shunt 1,Shunt 2,ADC,\"CAM1, CAM2\",CAM3,Satellite Time (s)\r\n";

// Binary mode keeps CRLF as it is on disk. A file that can't be opened gives an empty string, so
// the comparison with the expected text fails.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 86 values: field i is base + i * step.
std::vector<double> Ramp(double base, double step) {
  std::vector<double> v(kFieldCount);
  // Multiplying instead of adding up the step keeps rounding errors from building up. A NaN step
  // makes every field NaN, the first too, since 0 * NaN is NaN.
  for (int i = 0; i < kFieldCount; ++i) v[i] = base + i * step;
  return v;
}

// The cells of Ramp(0, 0.5): "0.0,0.5,1.0,...,42.5".
std::string RampCells() {
  std::string cells;
  for (int i = 0; i < kFieldCount; ++i) {
    if (i) cells += ',';
    // Built from integers, so the expected text doesn't depend on any formatting of doubles: i = 3
    // gives "1" and ".5", i = 85 gives "42" and ".5".
    cells += std::to_string(i / 2) + (i % 2 ? ".5" : ".0");
  }
  return cells;
}

TEST(DataTableTest, HeaderOnlyWithoutRecords) {
  RecordStore empty;
  EXPECT_EQ(DataTableText(CatalogueCaptions(), CatalogueUnits(), empty), kHeader);
}

TEST(DataTableTest, HeadingsTrimBlanksAndQuoteWhereNeeded) {
  EXPECT_EQ(DataTableHeading("Bus current ", "mA"), "Bus current (mA)");
  EXPECT_EQ(DataTableHeading("  Shunt 1 ", ""), "Shunt 1");
  // The unit is trimmed at both ends like the caption. Its micro sign is the single byte B5 on
  // input and the UTF-8 pair C2 B5 in the heading.
  EXPECT_EQ(DataTableHeading("Gauss", " \xB5T "), "Gauss (\xC2\xB5T)");
  // A comma, a double quote, CR or LF puts the field in quotes, and a quote within it is doubled.
  // Blanks at the ends are kept and need no quotes, unlike in headings, where they are trimmed.
  const struct {
    const char* text;
    const char* cell;
  } cells[] = {
      {"plain", "plain"},
      {"CAM1, CAM2", "\"CAM1, CAM2\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"lf\nonly", "\"lf\nonly\""},
      {" blanks kept ", " blanks kept "},
      {"", ""},
  };
  for (const auto& c : cells) {
    std::string out;
    AppendCsvField(c.text, out);
    EXPECT_EQ(out, c.cell) << c.text;
  }
}

TEST(DataTableTest, RecordLinesWithAndWithoutReceptionTime) {
  RecordStore store;
  const std::vector<double> ramp = Ramp(0, 0.5);
  store.Append("2014-09-08 10:21:33.120 UTC", 1, 2.5, -3, ramp.data());
  // The same record twice: nothing is merged, and the two lines differ only in their number.
  store.Append("2014-09-08 10:21:33.120 UTC", 1, 2.5, -3, ramp.data());
  // A stamp without a fraction still gets milliseconds, .000. The numbers cover three forms: 0.1
  // in its short text, 0 as "0.0" and 1e20 as "1e+20", without a ".0".
  store.Append("2014-09-08 10:21:43 UTC", 0.1, 0, 1e20, ramp.data());
  store.Append("2016-02-29 23:59:59.9 UTC", 0, 0, 0, ramp.data());
  store.Append("", 0, 0, 0, ramp.data());
  store.Append("2014-09-08 25:61:00 UTC", 0, 0, 0, ramp.data());  // looks like a date
  store.Append("2015-02-29 10:00:00 UTC", 0, 0, 0, ramp.data());  // no such day
  // Text after "UTC" also leaves time_utc empty, though the part before it is a good time. The
  // stamp itself is still copied to time_stamp.
  store.Append("2014-09-08 10:21:33.120 UTC;x", 0, 0, 0, ramp.data());
  // Quoting and the change of B5 to C2 B5 apply to time stamps as well as to headings.
  store.Append("pass \"A\", \xB5, 2014", 0, 0, 0, ramp.data());
  const std::string cells = RampCells();
  const std::string expected =
      std::string(kHeader) +
      "1,2014-09-08T10:21:33.120Z,2014-09-08 10:21:33.120 UTC,1.0,2.5,-3.0," + cells + "\r\n" +
      "2,2014-09-08T10:21:33.120Z,2014-09-08 10:21:33.120 UTC,1.0,2.5,-3.0," + cells + "\r\n" +
      "3,2014-09-08T10:21:43.000Z,2014-09-08 10:21:43 UTC,0.1,0.0,1e+20," + cells + "\r\n" +
      "4,2016-02-29T23:59:59.900Z,2016-02-29 23:59:59.9 UTC,0.0,0.0,0.0," + cells + "\r\n" +
      "5,,,0.0,0.0,0.0," + cells + "\r\n" + "6,,2014-09-08 25:61:00 UTC,0.0,0.0,0.0," + cells +
      "\r\n" + "7,,2015-02-29 10:00:00 UTC,0.0,0.0,0.0," + cells + "\r\n" +
      "8,,2014-09-08 10:21:33.120 UTC;x,0.0,0.0,0.0," + cells + "\r\n" +
      "9,,\"pass \"\"A\"\", \xC2\xB5, 2014\",0.0,0.0,0.0," + cells + "\r\n";
  EXPECT_EQ(DataTableText(CatalogueCaptions(), CatalogueUnits(), store), expected);
}

TEST(DataTableTest, ValuesThatAreNotFiniteAreEmptyCells) {
  RecordStore store;
  // Fields 0, 1, 84 and 85 are the two ends of the row, so empty cells are met straight after the
  // stamps and straight before the CRLF.
  std::vector<double> values(kFieldCount, 1.0);
  values[0] = std::numeric_limits<double>::quiet_NaN();
  values[1] = std::numeric_limits<double>::infinity();
  values[84] = -std::numeric_limits<double>::infinity();
  values[85] = std::numeric_limits<double>::quiet_NaN();
  store.Append("2014-09-08 10:21:33.120 UTC", std::nan(""), 7, 8, values.data());
  // Two empty cells with their commas, then 82 cells of 1.0, then the comma of empty field 84.
  // Field 85 is empty and last, so it adds nothing: 2 + 82 + 1 = 85 commas part 86 cells.
  std::string cells = ",,";
  for (int i = 2; i < 84; ++i) cells += "1.0,";
  cells += ",";
  EXPECT_EQ(DataTableText(CatalogueCaptions(), CatalogueUnits(), store),
            std::string(kHeader) +
                "1,2014-09-08T10:21:33.120Z,2014-09-08 10:21:33.120 UTC,,7.0,8.0," + cells +
                "\r\n");
}

// Splits a line without quoted cells at its commas.
std::vector<std::string> Cells(const std::string& line) {
  // Starting with one cell gives commas + 1 cells, so empty cells count, also at the end of the
  // line.
  std::vector<std::string> cells(1);
  for (char c : line) {
    if (c == ',') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

TEST(DataTableTest, DecodedValuesReadBackExactly) {
  // Counts that give values with long fractions, from a real decode.
  RecordStore store;
  RawFrameLog raw;
  KissDecoder decoder(store, raw);
  testing::KissLogWriter log;
  std::vector<std::uint16_t> counts(80);
  testing::TelemetryExtras extras;
  extras.Status = {1, 0, 1, 0, 1};
  for (int r = 0; r < 20; ++r) {
    // The remainder keeps the counts in 0..4095 and scatters them: for r = 0, i = 8 gives 4143 and
    // so 47. With five status flags and the satellite time, the 80 counts fill the 86 fields.
    for (int i = 0; i < 80; ++i)
      counts[i] = static_cast<std::uint16_t>((i * 517 + r * 131 + 7) % 4096);
    extras.SatelliteTime = 7540 + 13 * r;
    log.TimeStampText("2014-09-08 10:21:" + std::to_string(10 + r) + ".5 UTC;1.25;2;3")
        .Telemetry(counts, extras);
  }
  decoder.DecodeBytes(log.Bytes().data(), log.Size());
  ASSERT_EQ(store.Count(), 20);

  const std::string text = DataTableText(CatalogueCaptions(), CatalogueUnits(), store);
  // Skips the heading line, whose quoted "CAM1, CAM2" would be split in two by Cells.
  std::size_t start = text.find("\r\n") + 2;
  for (int n = 1; n <= store.Count(); ++n) {
    const std::size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::vector<std::string> cells = Cells(text.substr(start, end - start));
    start = end + 2;
    ASSERT_EQ(cells.size(), 6u + kFieldCount);
    EXPECT_EQ(cells[0], std::to_string(n));
    // Record n comes from r = n - 1, so its second is 10 + r = 9 + n.
    EXPECT_EQ(cells[1], "2014-09-08T10:21:" + std::to_string(9 + n) + ".500Z");
    EXPECT_EQ(cells[3], "1.25");
    for (int i = 0; i < kFieldCount; ++i) {
      const double back = std::strtod(cells[6 + i].c_str(), nullptr);
      const double value = store.Value(n, i);
      // Comparing the bytes asks for the very same double, where == would let 0.0 pass for -0.0.
      // The text therefore needs enough digits to give each value back exactly.
      EXPECT_EQ(std::memcmp(&back, &value, sizeof back), 0) << "record " << n << " field " << i;
    }
  }
  // start is now just past the last CRLF, so nothing may follow the last record.
  EXPECT_EQ(start, text.size());
}

TEST(DataTableTest, BlocksOfRecordsGiveTheSameLinesAsOneByOne) {
  // More records than one block holds, each with values of its own.
  RecordStore store;
  for (int n = 1; n <= 150; ++n) {
    // Every seventh record gets NaN as its step and so has 86 empty value cells; every third has
    // no stamp.
    const std::vector<double> values = Ramp(n * 1000.25, n % 7 == 0 ? std::nan("") : 0.125 * n);
    store.Append(n % 3 ? "2014-09-08 10:21:33.120 UTC" : "", n, -n, n / 8.0, values.data());
  }
  StringSink oneByOne;
  DataTableWriter writer(CatalogueCaptions(), CatalogueUnits());
  writer.WriteHeader(oneByOne);
  for (int n = 1; n <= store.Count(); ++n) {
    writer.WriteRecord(oneByOne, n, store.Timestamp(n),
                       {store.StampValue(n, 1), store.StampValue(n, 2), store.StampValue(n, 3)},
                       store.Values(n));
  }
  const std::string table = DataTableText(CatalogueCaptions(), CatalogueUnits(), store);
  EXPECT_EQ(table, oneByOne.text);
  // Record 150 ends the table with its own values.
  const std::string last = table.substr(table.rfind("\r\n150,"));
  // 150 divides by 3, so both time cells are empty. The numbers are 150, -150, 150 / 8 = 18.75 and
  // 150 * 1000.25 = 150037.5.
  EXPECT_EQ(last.substr(0, 36), "\r\n150,,,150.0,-150.0,18.75,150037.5,");
}

TEST(DataTableTest, ALongTableOnSeveralThreadsHasTheBytesOfOneThread) {
  // Long enough for the threaded writer, with a last chunk that is not full.
  ::setenv("ORVILEX_THREADS", "4", 1);
  RecordStore store;
  std::vector<double> values(kFieldCount);
  for (int n = 1; n <= 20001; ++n) {
    for (int i = 0; i < kFieldCount; ++i)
      values[i] = n * 1.5 + i / 7.0 + (n % 97 == 0 && i == 5 ? std::nan("") : 0);
    // Minutes and seconds are 10 plus 0..49, so they have two digits without padding: n = 20001
    // gives 10:43:10. Multiples of 13 carry text that is no time.
    const std::string time = n % 13 ? "2014-09-08 10:" + std::to_string(10 + n / 600 % 50) + ":" +
                                          std::to_string(10 + n / 10 % 50) + " UTC"
                                    : "no time";
    store.Append(time, n, n / 4.0, -n, values.data());
  }
  // The variable has to be set while the table is built. It is removed right after, so tests that
  // run later in this process don't see it.
  const std::string threaded = DataTableText(CatalogueCaptions(), CatalogueUnits(), store);
  ::unsetenv("ORVILEX_THREADS");
  StringSink oneByOne;
  DataTableWriter writer(CatalogueCaptions(), CatalogueUnits());
  writer.WriteHeader(oneByOne);
  for (int n = 1; n <= store.Count(); ++n) {
    writer.WriteRecord(oneByOne, n, store.Timestamp(n),
                       {store.StampValue(n, 1), store.StampValue(n, 2), store.StampValue(n, 3)},
                       store.Values(n));
  }
  EXPECT_EQ(threaded.size(), oneByOne.text.size());
  // EXPECT_TRUE reports just false on a difference; EXPECT_EQ would print both texts, each of more
  // than 20000 lines.
  EXPECT_TRUE(threaded == oneByOne.text);
  EXPECT_EQ(threaded.substr(threaded.rfind("\r\n20001,")).substr(0, 10), "\r\n20001,20");
}

TEST(DataTableTest, WritesTheFileAndReportsFailure) {
  RecordStore store;
  const std::vector<double> ramp = Ramp(0, 0.5);
  store.Append("", 0, 0, 0, ramp.data());
  const std::string path = testing::TempPath("data_table_test.data.csv");
  const Status written = WriteDataTableFile(path, CatalogueCaptions(), CatalogueUnits(), store);
  ASSERT_TRUE(written.Ok()) << written.Error;
  EXPECT_EQ(ReadFile(path), std::string(kHeader) + "1,,,0.0,0.0,0.0," + RampCells() + "\r\n");
  std::remove(path.c_str());

  // The directory doesn't exist, so the file can't be created, and Error is the system's own text
  // for that.
  EXPECT_EQ(WriteDataTableFile(testing::TempPath("no_such_dir/x.data.csv"), CatalogueCaptions(),
                               CatalogueUnits(), store)
                .Error,
            "No such file or directory");
}

}  // namespace
}  // namespace orvilex
