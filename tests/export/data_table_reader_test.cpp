// The data table as analysis tools read it. Python's csv module and float()
// give every value back as the same double, bit for bit. pandas.read_csv
// with no options but parse_dates gives every record number as an integer,
// the reception time as a UTC time, the time-stamp text as written and every
// value as a float (pandas' own number parser can miss the nearest double
// by a few units in the last place; with float_precision="round_trip" it
// reads every value exactly).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "decoding/kiss_decoder.h"
#include "decoding/raw_frame_log.h"
#include "export/data_table.h"
#include "support/kiss_log_writer.h"
#include "support/temp_path.h"

namespace orvilex {
namespace {

// Reads the table and compares it with the expected cells; prints what
// differs and exits 1, or prints the reader it used and exits 0.
const char kReader[] = R"PY(
import csv, math, struct, sys
table, expected_path = sys.argv[1], sys.argv[2]
rows = [line.rstrip("\n").split("\t") for line in open(expected_path, encoding="utf-8")]
failures = []

def bits(value):
    return struct.unpack("<q", struct.pack("<d", value))[0]

def ulps(value, hex_text):
    """How far value is from the expected double, in units in the last place."""
    if hex_text == "nan":
        return 0 if isinstance(value, float) and math.isnan(value) else math.inf
    if math.isnan(value):
        return math.inf
    want = float.fromhex(hex_text)
    if value == want:
        return 0 if bits(value) == bits(want) else math.inf  # -0.0 is not 0.0
    return abs(bits(value) - bits(want))

# Python's csv module and float(), which rounds correctly: every cell exact.
with open(table, newline="", encoding="utf-8") as f:
    lines = list(csv.reader(f))
if len(lines[0]) != 6 + 86: failures.append("csv: %d columns" % len(lines[0]))
if len(lines) - 1 != len(rows): failures.append("csv: %d rows" % (len(lines) - 1))
for r, (got, want) in enumerate(zip(lines[1:], rows)):
    if got[0] != want[0] or got[1] != want[1]:
        failures.append("csv row %d: %r %r" % (r, got[0], got[1]))
    if got[2] != bytes.fromhex(want[2]).decode("utf-8"):
        failures.append("csv row %d: time stamp %r" % (r, got[2]))
    for c in range(3, 6 + 86):
        if want[c] == "nan" and got[c] != "":
            failures.append("csv row %d column %d: %r for a value that is not finite" % (r, c, got[c]))
        if ulps(float("nan") if got[c] == "" else float(got[c]), want[c]) != 0:
            failures.append("csv row %d column %d: %r, expected %s" % (r, c, got[c], want[c]))
readers = ["csv module"]

try:
    import pandas
except ImportError:
    pandas = None
if pandas is not None:
    # No options but the time column: the types, times and texts.
    frame = pandas.read_csv(table, parse_dates=["time_utc"])
    dtypes = [str(t) for t in frame.dtypes]
    if dtypes[0] != "int64": failures.append("record is " + dtypes[0])
    if dtypes[1] != "datetime64[ns, UTC]": failures.append("time_utc is " + dtypes[1])
    if dtypes[2] != "object": failures.append("time_stamp is " + dtypes[2])
    for i, t in enumerate(dtypes[3:]):
        if t != "float64": failures.append("column %s is %s" % (frame.columns[3 + i], t))
    columns = list(frame.columns)
    for want in ("record", "time_utc", "time_stamp", "stamp_1", "stamp_2", "stamp_3",
                 "+X Solar cell1 Curr (mA)", "Bus current (mA)", "Magfield Y axis (\u00b5T)",
                 "CAM1, CAM2", "Satellite Time (s)"):
        if want not in columns: failures.append("no column " + repr(want))
    if len(columns) != 6 + 86: failures.append("%d columns" % len(columns))
    if len(frame) != len(rows): failures.append("%d rows, expected %d" % (len(frame), len(rows)))
    # pandas' own number parser misses the nearest double by a few units in
    # the last place for some 17-digit texts; with float_precision="round_trip"
    # it reads every one exactly.
    exact = pandas.read_csv(table, parse_dates=["time_utc"], float_precision="round_trip")
    for r, want in enumerate(rows[:len(frame)]):
        if frame.iloc[r, 0] != int(want[0]): failures.append("row %d: record %r" % (r, frame.iloc[r, 0]))
        time = frame.iloc[r, 1]
        if want[1] == "":
            if not pandas.isna(time): failures.append("row %d: time %r" % (r, time))
        elif pandas.isna(time) or time != pandas.Timestamp(want[1]):
            failures.append("row %d: time %r, expected %s" % (r, time, want[1]))
        text = frame.iloc[r, 2]
        wanted_text = bytes.fromhex(want[2]).decode("utf-8")
        if (pandas.isna(text) and wanted_text != "") or (not pandas.isna(text) and text != wanted_text):
            failures.append("row %d: time stamp %r, expected %r" % (r, text, wanted_text))
        for c in range(3, 6 + 86):
            value = float(frame.iloc[r, c])
            if ulps(value, want[c]) != 0 and not (want[c] != "nan" and math.isclose(
                    value, float.fromhex(want[c]), rel_tol=1e-14)):
                failures.append("row %d column %d: %r, expected %s" % (r, c, frame.iloc[r, c], want[c]))
            if ulps(float(exact.iloc[r, c]), want[c]) != 0:
                failures.append("round_trip row %d column %d: %r" % (r, c, exact.iloc[r, c]))
    readers.append("pandas " + pandas.__version__)
else:
    readers.append("not pandas, which is not installed")

for failure in failures[:20]:
    print(failure)
print("read with " + ", ".join(readers))
sys.exit(1 if failures else 0)
)PY";

// The expected file is split at newlines and tabs, and a time-stamp text may hold line breaks. Hex
// digits keep it in one cell, and the script turns them back with bytes.fromhex.
std::string Hex(const std::string& bytes) {
  std::string hex;
  char digits[3];
  // As a signed char, 0xB5 would widen to a negative int and print as ffffffb5, which the buffer
  // cuts to "ff".
  for (unsigned char b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    hex += digits;
  }
  return hex;
}

// %a writes the binary value without rounding, so float.fromhex in the script gets the same
// double, and -0.0 keeps its sign. A short decimal text would bring its own rounding into the
// comparison.
std::string HexFloat(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// The output includes error messages, so a Python traceback reaches the test's failure text.
// Success needs a normal exit with status 0; a command the shell cannot find gives false, which
// FindPython relies on to pass over a missing interpreter.
bool RunCommand(const std::string& command, std::string* output) {
  output->clear();
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return false;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
  // Reading to the end comes first: closing earlier could break the pipe of a command that is
  // still writing.
  const int status = ::pclose(pipe);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The Python that has pandas (Debian's, then the one on the path), else
// any Python; empty when there is none.
std::string FindPython() {
  std::string output;
  // Both interpreters are asked for pandas before either is accepted without it, so the second one
  // wins if only it has pandas.
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    if (RunCommand(std::string(python) + " -c 'import pandas'", &output)) return python;
  }
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    if (RunCommand(std::string(python) + " -c 'import csv'", &output)) return python;
  }
  return std::string();
}

// A time stamp sent ahead of a telemetry frame. utcTime is empty where the text as a whole is no
// valid time, such as hour 25 or a date with words before it.
struct Stamp {
  std::string text;     // the time-stamp text (Windows-1252)
  std::string utcTime;  // the reception time pandas should see, or empty
};

// Writes a table from a store and an expected file from the same store, then lets the script
// compare the two. Since the expected values come from the store and not from the frames, this
// checks the writing and reading of the table, not the decoding. There are nine records: one
// before any stamp, seven after stamps and one appended directly.
TEST(DataTableReaderTest, AnalysisToolsReadBackEveryCell) {
  const std::string python = FindPython();
  if (python.empty())
    GTEST_SKIP() << "no python3 on this machine: the data table was not read back";

  // Decoded records after time stamps of every kind, then records with
  // values no telemetry frame gives.
  const std::vector<Stamp> stamps = {
      {"2014-09-08 10:21:33.120 UTC", "2014-09-08T10:21:33.120Z"},
      {"2014-09-08 25:61:00 UTC", ""},
      {"pass \"A\", 2014-09-08 10:21:33 UTC", ""},
      {"two\r\nlines UTC", ""},
      {"2016-02-29 23:59:59.9 UTC", "2016-02-29T23:59:59.900Z"},
      {"\xB5s since 2014 UTC", ""},
      {"1970-01-01 00:00:00 UTC", "1970-01-01T00:00:00.000Z"},
  };
  RecordStore store;
  RawFrameLog raw;
  KissDecoder decoder(store, raw);
  testing::KissLogWriter log;
  log.Telemetry(std::vector<std::uint16_t>(80, 1234));  // before any time stamp: empty text
  std::vector<std::uint16_t> counts(80);
  for (std::size_t s = 0; s < stamps.size(); ++s) {
    // Stays within 0 to 4095 and varies by field and record: for s = 0, i = 6 wraps from 4398 to
    // 302.
    for (int i = 0; i < 80; ++i) counts[i] = static_cast<std::uint16_t>((i * 733 + s * 97) % 4096);
    testing::TelemetryExtras extras;
    extras.Status = {1, 0, 1, 0, static_cast<std::uint8_t>(s % 2)};
    extras.SatelliteTime = static_cast<std::uint32_t>(7540 + 977 * s);
    // The digit is appended, not added: s = 3 gives 437.5153 as the first stamp value.
    log.TimeStampText(stamps[s].text + ";437.515" + std::to_string(s) + ";10150;-5.25")
        .Telemetry(counts, extras);
  }
  decoder.DecodeBytes(log.Bytes().data(), log.Size());
  // The rows below pick stamps by record number, so a lost or extra record has to end the test
  // here.
  ASSERT_EQ(store.Count(), 1 + static_cast<int>(stamps.size()));
  // The first three values set below are not finite and must become empty cells. Next come a
  // negative zero, whose sign the script checks through the bits, and doubles near both ends of
  // the range.
  std::vector<double> odd(kFieldCount, 1.0);
  odd[0] = std::numeric_limits<double>::quiet_NaN();
  odd[1] = std::numeric_limits<double>::infinity();
  odd[2] = -std::numeric_limits<double>::infinity();
  odd[3] = -0.0;
  odd[4] = 5e-324;
  odd[5] = 1e300;
  odd[6] = -1.7976931348623157e308;
  // The largest 32-bit count divided by ten, 429496729.5, which a double holds exactly.
  odd[85] = 4294967295.0 / 10;
  store.Append("2014-09-08 10:21:33.120 UTC", std::nan(""), 0.1, 1e20, odd.data());

  const std::string table = testing::TempPath("reader_test.data.csv");
  const std::string expected = testing::TempPath("reader_test.expected");
  const std::string script = testing::TempPath("reader_test.py");
  ASSERT_TRUE(WriteDataTableFile(table, CatalogueCaptions(), CatalogueUnits(), store).Ok());
  {
    // The enclosing block closes this stream, and so flushes it, before Python opens the file.
    std::ofstream out(expected, std::ios::binary);
    for (int n = 1; n <= store.Count(); ++n) {
      // Record 1 has no time, records 2 to 8 take stamps[0] to stamps[6], and record 9 has the
      // time given to Append.
      const std::string utcTime = n == 1 ? ""
                                  : n <= static_cast<int>(stamps.size()) + 1
                                      ? stamps[n - 2].utcTime
                                      : "2014-09-08T10:21:33.120Z";
      std::string utf8Text;
      // The stored text is Windows-1252, while the script compares UTF-8. Bytes below 0x80 are the
      // same in both; 0xB5 becomes C2 B5.
      for (unsigned char c : store.Timestamp(n)) {
        if (c < 0x80) {
          utf8Text += static_cast<char>(c);
        } else {  // only the micro sign occurs here
          ASSERT_EQ(c, 0xB5);
          utf8Text += "\xC2\xB5";
        }
      }
      out << n << '\t' << utcTime << '\t' << Hex(utf8Text);
      // Three leading cells, three stamp values and the fields make the 6 + 86 columns the script
      // expects, in the table's order.
      for (int k = 1; k <= 3; ++k) {
        const double v = store.StampValue(n, k);
        // The script reads an empty cell as NaN, so infinities are expected as "nan" too.
        out << '\t' << (std::isfinite(v) ? HexFloat(v) : "nan");
      }
      for (int i = 0; i < kFieldCount; ++i) {
        const double v = store.Value(n, i);
        out << '\t' << (std::isfinite(v) ? HexFloat(v) : "nan");  // not finite: an empty cell
      }
      out << '\n';
    }
    // The temporary stream is destroyed at the end of this statement, so the script is written out
    // before it runs.
    std::ofstream(script) << kReader;
  }
  std::string output;
  const bool ok =
      RunCommand(python + " '" + script + "' '" + table + "' '" + expected + "'", &output);
  // EXPECT rather than ASSERT, so that the files are removed after a failed comparison too.
  EXPECT_TRUE(ok) << output;
  // Printed on success as well, because it tells whether pandas took part or just the csv module.
  std::printf("%s", output.c_str());
  std::remove(table.c_str());
  std::remove(expected.c_str());
  std::remove(script.c_str());
}

}  // namespace
}  // namespace orvilex
