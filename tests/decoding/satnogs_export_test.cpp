// SatNOGS frame exports (frames tables and telemetry API pages) decoded the
// way a load decodes them: one table of cases per format, each with the
// records it must give (time-stamp text, a few values, raw-log line) and
// what is reported at its end.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoding/input_decoder.h"
#include "decoding/load_decoder.h"
#include "decoding/load_state.h"
#include "decoding/value_text.h"
#include "support/kiss_log_writer.h"
#include "support/temp_path.h"

namespace orvilex {
namespace {

using testing::Ax25Frame;
using testing::ByteString;
using testing::KissLogWriter;

// Decodes small export files built in memory and compares the records, counts and raw-log lines
// that come out. Helper functions make an AX.25 frame with one known raw count, turn it into hex
// digits and wrap it in a table line or a JSON entry; the text goes to a temporary file and
// through DecodeInput into a fresh LoadState. CheckDecoded holds that state and the DecodeResult
// against an ExportCase. Later tests cover text that only resembles JSON, a load mixing exports
// with KISS logs, overlong frames, stopping by callback and the wording of the counts.
std::string Repeat(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

std::string Hex(const ByteString& bytes, bool upper) {
  static const char kUpper[] = "0123456789ABCDEF";
  static const char kLower[] = "0123456789abcdef";
  const char* digits = upper ? kUpper : kLower;
  std::string text;
  for (std::uint8_t b : bytes) {
    // The high half of the byte comes first, and a leading zero is kept, so a byte is two digits
    // whatever its value.
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// The AX.25 bytes of a frame as SatNOGS stores it: no KISS command byte.
ByteString Ax25Bytes(const Ax25Frame& frame) {
  const ByteString content = KissLogWriter::Ax25Content(frame);
  // Both iterators must come from the same object, hence the named content; calling Ax25Content
  // once for each end would pair iterators of two different ones.
  return ByteString(content.begin() + 1, content.end());
}

// A telemetry frame of ZU1VOD-1 whose first raw count is first and whose
// satellite clock reads tenths.
ByteString Telemetry(std::uint16_t first, std::uint32_t tenths = 0, const char* source = "ZU1VOD") {
  Ax25Frame frame;
  frame.Source = source;
  testing::TelemetryExtras extras;
  // RawLine writes 167 zero bytes after the first count, which fits only frames made with tenths
  // 0.
  extras.SatelliteTime = tenths;
  frame.Info = KissLogWriter::TelemetryPayload({first}, extras);
  return Ax25Bytes(frame);
}

std::string TelemetryHex(std::uint16_t first, bool upper = true) {
  return Hex(Telemetry(first), upper);
}

// The raw-log line of Telemetry(first) after the time stamp.
std::string RawLine(const std::string& stamp, std::uint16_t first) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string line = stamp + ": ";
  // High byte first: 0x0ABC gives 0A BC. With the 167 zero bytes added below, that makes the 169
  // bytes of a telemetry payload.
  for (int b : {first >> 8, first & 0xFF}) {
    line += kDigits[b >> 4];
    line += kDigits[b & 15];
    line += ' ';
  }
  return line + Repeat("00 ", 167) + "\r\n";
}

std::string WriteText(const std::string& name, const std::string& text) {
  const std::string path = testing::TempPath(name);
  // Binary mode keeps the line ends of a case as written, which the CR LF cases depend on. The
  // unnamed stream closes at the end of this statement, so the file is complete when its path is
  // returned; a file of the same name is replaced.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Holds just the two facts that differ between expected records; what else CheckDecoded compares
// is computed from them or is zero.
struct ExpectedRecord {
  std::string Stamp;
  std::uint16_t First;  // first raw count: field 0 and the raw-log line
};

// One input text with the outcome of decoding it. A frame may be readable and still give no
// record; it then counts in neither Duplicates nor Skipped.
struct ExportCase {
  // Serves as test name and as file name, so it must be unique within its list and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char* Name;
  std::string Text;
  // In the order of the store, which is by reception time and not by place in the text.
  std::vector<ExpectedRecord> Records;
  std::uint64_t Duplicates;
  std::uint64_t Skipped;
  // Counted from 1 for the lines of a table and from 0 for the entries of a page. It is compared
  // only when Skipped is above 0.
  std::uint64_t FirstSkipped;
};

// GoogleTest finds this function by argument-dependent lookup when it prints a parameter; giving
// the name alone keeps the long hex text out of its messages.
void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.Name; }

void CheckDecoded(const ExportCase& c, InputKind kind) {
  // A new state for each case, so a frame of an earlier case cannot turn the same frame here into
  // a duplicate.
  LoadState state;
  const DecodeResult result =
      DecodeInput(state.Decoder, WriteText(std::string(c.Name) + ".export", c.Text));
  EXPECT_TRUE(result.Error.empty()) << result.Error;
  EXPECT_EQ(result.Kind, kind);
  EXPECT_EQ(result.Records, c.Records.size());
  EXPECT_EQ(result.Duplicates, c.Duplicates);
  EXPECT_EQ(result.Skipped, c.Skipped);
  if (c.Skipped > 0) {
    EXPECT_EQ(result.FirstSkipped, c.FirstSkipped);
  }
  // These two checks leave the function when the numbers differ; going on would ask for records or
  // lines that are not there.
  ASSERT_EQ(state.Store.Count(), static_cast<int>(c.Records.size()));
  ASSERT_EQ(state.RawLog.LineCount(), c.Records.size());
  for (std::size_t i = 0; i < c.Records.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    const ExpectedRecord& e = c.Records[i];
    EXPECT_EQ(state.Store.Timestamp(n), e.Stamp) << "record " << n;
    for (int which = 1; which <= 3; ++which) EXPECT_EQ(state.Store.StampValue(n, which), 0);
    // For 0x0ABC, which is 2748: 5 * 2748 = 13740, divided by 36864 and multiplied by 1000, gives
    // about 372.72. The comparison is exact, so the order of operations matters: regrouping them
    // could change the last bit.
    EXPECT_EQ(state.Store.Value(n, 0), (5.0 * e.First) / (4096 * 9.0) * 1000) << "record " << n;
    EXPECT_EQ(state.RawLog.Line(i), RawLine(e.Stamp, e.First)) << "record " << n;
  }
}

// --- frames tables -------------------------------------------------------------

std::vector<ExportCase> TableCases() {
  // The three frames differ only in their first count, which is enough for them not to be taken as
  // copies of one another.
  const std::string a = TelemetryHex(0x0ABC);
  const std::string b = TelemetryHex(0x0123);
  const std::string c = TelemetryHex(0x0FFF);
  // Readable, but sent under another call sign: the case that uses it expects neither a record nor
  // a skipped line.
  const std::string other = Hex(Telemetry(0x0222, 0, "DK3WN"), true);
  Ax25Frame shortFrame;
  shortFrame.Info = ByteString(168, 0x11);  // one byte short of a telemetry payload
  const std::string shortHex = Hex(Ax25Bytes(shortFrame), true);
  return {
      {"lf_upper_case",
       "2014-09-08 10:21:33|" + a + "\n2014-09-08 10:21:43|" + b + "\n",
       {{"2014-09-08 10:21:33.000 UTC", 0x0ABC}, {"2014-09-08 10:21:43.000 UTC", 0x0123}},
       0,
       0,
       0},
      {"crlf_lower_case_no_final_line_feed",
       "2014-09-08 10:21:33|" + TelemetryHex(0x0ABC, false) + "\r\n2014-09-08 10:21:43|" +
           TelemetryHex(0x0123, false) + "\r",
       {{"2014-09-08 10:21:33.000 UTC", 0x0ABC}, {"2014-09-08 10:21:43.000 UTC", 0x0123}},
       0,
       0,
       0},
      {"mixed_case_digits",
       "2014-09-08 10:21:33|" + TelemetryHex(0x0ABC, false).substr(0, 100) + a.substr(100) + "\n",
       {{"2014-09-08 10:21:33.000 UTC", 0x0ABC}},
       0,
       0,
       0},
      {"sorted_by_reception_time_equal_times_keep_file_order",
       "2014-09-08 10:30:00|" + a + "\n2014-09-08 10:00:00|" + b + "\n2014-09-08 10:30:00|" + c +
           "\n2014-09-08 10:00:00|" + a + "\n",
       // The 10:30 a comes 30 min after the 10:00 one: a record of its own.
       {{"2014-09-08 10:00:00.000 UTC", 0x0123},
        {"2014-09-08 10:00:00.000 UTC", 0x0ABC},
        {"2014-09-08 10:30:00.000 UTC", 0x0ABC},
        {"2014-09-08 10:30:00.000 UTC", 0x0FFF}},
       0,
       0,
       0},
      {"duplicates_3_s_and_11_min_apart",
       "2014-09-08 10:00:00|" + a + "\n2014-09-08 10:00:03|" + a + "\n2014-09-08 10:11:03|" + a +
           "\n",
       {{"2014-09-08 10:00:00.000 UTC", 0x0ABC}, {"2014-09-08 10:11:03.000 UTC", 0x0ABC}},
       1,
       0,
       0},
      {"copy_heard_before_the_first_in_the_file",
       "2014-09-08 10:00:05|" + a + "\n2014-09-08 10:00:00|" + a + "\n",
       {{"2014-09-08 10:00:00.000 UTC", 0x0ABC}},
       1,
       0,
       0},
      {"other_call_sign_and_short_frame_give_no_record",
       "2014-09-08 10:00:00|" + other + "\n2014-09-08 10:00:01|" + shortHex +
           "\n2014-09-08 10:00:02|" + b + "\n2014-09-08 10:00:03|\n",
       {{"2014-09-08 10:00:02.000 UTC", 0x0123}},
       0,
       0,
       0},
      {"blank_lines_are_not_entries",
       "\n\r\n2014-09-08 10:00:00|" + a + "\n\n\r\n2014-09-08 10:00:01|" + b + "\n\n",
       {{"2014-09-08 10:00:00.000 UTC", 0x0ABC}, {"2014-09-08 10:00:01.000 UTC", 0x0123}},
       0,
       0,
       0},
      {"lines_that_cannot_be_read",
       "2014-09-08 10:00:00|" + a + "\n" +       // 1
           "garbage\n" +                         // 2
           "2014-09-08 10:00:01|" + b + "0\n" +  // 3 odd number of digits
           "2014-09-08 10:00:02|" + b.substr(0, 10) + "G" + b.substr(11) + "\n" +  // 4
           "2014-09-08 10:00:03|" + b.substr(0, 10) + " " + b.substr(10) + "\n" +  // 5 blank
           "2014-02-30 10:00:04|" + b + "\n" +                                     // 6 no such date
           "2014-09-08 25:00:00|" + b + "\n" +                                     // 7
           "1969-12-31 23:59:59|" + b + "\n" +                                     // 8 before 1970
           "2014-09-08 10:00:05|" + b + "\r\r\n" +  // 9 CR not at the end
           "2014-09-08 10:00:06 " + b + "\n" +      // 10 no "|"
           " 2014-09-08 10:00:07|" + b + "\n" +     // 11
           "2014-09-08T10:00:08|" + b + "\n" +      // 12
           "\xEF\xBB\xBF\n" +                       // 13
           "2014-09-08 10:00:09|" + c + "\n",       // 14
       {{"2014-09-08 10:00:00.000 UTC", 0x0ABC}, {"2014-09-08 10:00:09.000 UTC", 0x0FFF}},
       0,
       12,
       2},
      {"first_line_fine_rest_garbage",
       "2014-09-08 10:00:00|" + a + "\n" + std::string(1000, '\xC0') + "\n\x01\x02\n",
       {{"2014-09-08 10:00:00.000 UTC", 0x0ABC}},
       0,
       2,
       2},
      {"latest_time_that_can_be_read",
       "9999-12-31 23:59:59|" + a + "\n1970-01-01 00:00:00|" + b + "\n",
       {{"1970-01-01 00:00:00.000 UTC", 0x0123}, {"9999-12-31 23:59:59.000 UTC", 0x0ABC}},
       0,
       0,
       0},
  };
}

class FramesTableTest : public ::testing::TestWithParam<ExportCase> {};

TEST_P(FramesTableTest, GivesTheExpectedRecords) {
  CheckDecoded(GetParam(), InputKind::FramesTable);
}

// The lambda names each test after its case, so a failure shows the case's name instead of a
// running number.
INSTANTIATE_TEST_SUITE_P(Cases, FramesTableTest, ::testing::ValuesIn(TableCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- telemetry API pages ---------------------------------------------------------

std::string Entry(const std::string& timestamp, const std::string& frame,
                  const std::string& more = "") {
  // The timestamp and frame arguments go in as raw JSON, quotes included, which lets a case pass
  // null, a number or an array. Text given in more has to bring its own leading comma.
  return "{\"sat_id\": \"DAVE-0000\", \"norad_cat_id\": 40000, \"frame\": " + frame +
         ", \"observer\": \"N0CALL-JO20\", \"timestamp\": " + timestamp + more + "}";
}

// Nothing is escaped, so a quote or backslash in the text would act as JSON syntax.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Page times are finer than those of a table and may carry an offset, which is taken out:
// 12:21:33.120+02:00 becomes 10:21:33.120 and 04:51:33-05:30 becomes 10:21:33.000, so the second
// entry sorts first. A time with no offset is read as UTC, and .123456 is shown as .123.
std::vector<ExportCase> PageCases() {
  const std::string a = Quoted(TelemetryHex(0x0ABC));
  const std::string b = Quoted(TelemetryHex(0x0123, false));
  const std::string c = Quoted(TelemetryHex(0x0FFF));
  // A repeat exactly 600 s after a record is a copy; at 600.001 s it is a record. The distance
  // runs from the kept record: 10:08:20 is 500 s after 10:00:00 and is dropped, while 10:16:40 is
  // 1000 s after it and is kept, though only 500 s after the copy. In the unreadable list entries
  // 1 to 16 are skipped, the nested array counting as one. Entry 12 is 23:30 on the last day of
  // 1969 in UTC, and entry 13 falls in the year 10000.
  return {
      {"array_of_entries",
       "[" + Entry("\"2014-09-08T10:21:33Z\"", a) + ",\n " +
           Entry("\"2014-09-08T10:21:43.123456Z\"", b) + "]",
       {{"2014-09-08 10:21:33.000 UTC", 0x0ABC}, {"2014-09-08 10:21:43.123 UTC", 0x0123}},
       0,
       0,
       0},
      {"results_page_with_offsets",
       "\r\n {\"count\": 3, \"next\": null, \"previous\": \"x\", \"results\": [" +
           Entry("\"2014-09-08T12:21:33.120+02:00\"", a) + "," +
           Entry("\"2014-09-08T04:51:33-05:30\"", b) + "," + Entry("\"2014-09-08T10:21:34\"", c) +
           "]}\n",
       {{"2014-09-08 10:21:33.000 UTC", 0x0123},
        {"2014-09-08 10:21:33.120 UTC", 0x0ABC},
        {"2014-09-08 10:21:34.000 UTC", 0x0FFF}},
       0,
       0,
       0},
      {"duplicates_at_the_edge_of_600_s",
       "[" + Entry("\"2014-09-08T10:00:00Z\"", a) + "," + Entry("\"2014-09-08T10:10:00.000Z\"", a) +
           "," + Entry("\"2014-09-08T10:10:00.001Z\"", a) + "]",
       {{"2014-09-08 10:00:00.000 UTC", 0x0ABC}, {"2014-09-08 10:10:00.001 UTC", 0x0ABC}},
       1,
       0,
       0},
      {"a_copy_counts_from_the_earlier_record_not_from_the_copy",
       "[" + Entry("\"2014-09-08T10:00:00Z\"", a) + "," + Entry("\"2014-09-08T10:08:20Z\"", a) +
           "," + Entry("\"2014-09-08T10:16:40Z\"", a) + "]",
       {{"2014-09-08 10:00:00.000 UTC", 0x0ABC}, {"2014-09-08 10:16:40.000 UTC", 0x0ABC}},
       1,
       0,
       0},
      {"entries_that_cannot_be_read",
       "[" + Entry("\"2014-09-08T10:00:00Z\"", a) + ",\n" +            // 0
           "42,\n" +                                                   // 1
           "[[" + Entry("\"2014-09-08T10:00:01Z\"", b) + "]],\n" +     // 2
           "{\"timestamp\": \"2014-09-08T10:00:02Z\"},\n" +            // 3
           "{\"frame\": " + b + "},\n" +                               // 4
           Entry("\"2014-09-08T10:00:03Z\"", "12") + ",\n" +           // 5
           Entry("1410170403", b) + ",\n" +                            // 6
           Entry("\"2014-09-08T10:00:04Z\"", "\"ABC\"") + ",\n" +      // 7
           Entry("\"2014-09-08T10:00:05Z\"", "\"AB CD\"") + ",\n" +    // 8
           Entry("\"2014-09-08T10:00:06z\"", b) + ",\n" +              // 9
           Entry("\"2014-02-30T10:00:00Z\"", b) + ",\n" +              // 10
           Entry("\"2014-09-08T25:00:00Z\"", b) + ",\n" +              // 11
           Entry("\"1970-01-01T00:30:00+01:00\"", b) + ",\n" +         // 12
           Entry("\"9999-12-31T23:59:59-01:00\"", b) + ",\n" +         // 13
           Entry("null", b) + ",\n" +                                  // 14
           Entry("\"2014-09-08T10:00:07Z\"", "[" + b + "]") + ",\n" +  // 15
           "\"2014-09-08T10:00:08Z\",\n" +                             // 16
           Entry("\"2014-09-08T10:00:09Z\"", c) + "]",                 // 17
       {{"2014-09-08 10:00:00.000 UTC", 0x0ABC}, {"2014-09-08 10:00:09.000 UTC", 0x0FFF}},
       0,
       16,
       1},
      {"other_members_of_any_kind_are_ignored",
       "[" +
           Entry("\"2014-09-08T10:00:00Z\"", a,
                 ", \"decoded\": {\"x\": [1, -2.5e3, true, false, null, \"\\u00b5\\n\"]}, "
                 "\"big\": [1e400, -123456789012345678901234567890, 0, -0.0, 1E-400]") +
           "]",
       {{"2014-09-08 10:00:00.000 UTC", 0x0ABC}},
       0,
       0,
       0},
      {"escapes_in_names_and_values",
       "[{\"time\\u0073tamp\": \"2014-09-08T10:00:00\\u005A\", \"frame\": " + a + "}]",
       {{"2014-09-08 10:00:00.000 UTC", 0x0ABC}},
       0,
       0,
       0},
      {"a_member_given_twice_counts_with_its_last_value",
       "[{\"frame\": 5, \"timestamp\": \"2014-09-08T10:00:00Z\", \"frame\": " + a + "}]",
       {{"2014-09-08 10:00:00.000 UTC", 0x0ABC}},
       0,
       0,
       0},
      {"empty_results", "{\"count\": 0, \"results\": []}", {}, 0, 0, 0},
  };
}

class TelemetryPageTest : public ::testing::TestWithParam<ExportCase> {};

TEST_P(TelemetryPageTest, GivesTheExpectedRecords) {
  CheckDecoded(GetParam(), InputKind::TelemetryPage);
}

INSTANTIATE_TEST_SUITE_P(Cases, TelemetryPageTest, ::testing::ValuesIn(PageCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// A plain TEST takes no parameter, and GoogleTest keeps it in a suite apart from the parameterised
// one, whose name has the prefix Cases/.
TEST(TelemetryPageTest, JsonWithoutAnArrayOfEntriesIsReported) {
  // These texts are valid JSON, so they stay pages. The last one has results twice, and the later
  // null replaces the empty array, just as the last value of a repeated member counts inside an
  // entry.
  for (const char* text : {"{}", "{\"count\": 0}", "{\"results\": 5}", "{\"results\": {}}",
                           "{\"results\": [], \"results\": null}"}) {
    LoadState state;
    const DecodeResult result = DecodeInput(state.Decoder, WriteText("no_entries.json", text));
    EXPECT_EQ(result.Kind, InputKind::TelemetryPage) << text;
    EXPECT_TRUE(result.NoEntryArray) << text;
    EXPECT_EQ(state.Store.Count(), 0) << text;
    EXPECT_EQ(
        ExportCountsText(result),
        "JSON without an array of entries, 0 records, 0 duplicates left out, 0 entries skipped")
        << text;
  }
}

// Text that begins like JSON but is not: read as a KISS log, so a KISS log
// whose first byte happens to be "[" still gives its records.
TEST(TelemetryPageTest, TextThatIsNotJsonIsReadAsAKissLog) {
  // This entry would give a record by itself, so a count of 0 below shows that nothing is taken
  // from a page whose remaining text fails.
  const std::string entry = Entry("\"2014-09-08T10:00:00Z\"", Quoted(TelemetryHex(0x0ABC)));
  // The number cases break the JSON grammar, which has no NaN or Infinity, no leading zero or plus
  // sign and no hex, and needs digits on both sides of a decimal point and in an exponent. In the
  // UTF-8 case 0xC3 opens a two-byte sequence that 0x28 cannot continue.
  const std::vector<std::string> texts = {
      "[" + entry,                                      // cut off
      "[" + entry + ",",                                // cut off after a comma
      "[" + entry + "] x",                              // something after the page
      "[" + entry + "][]",                              //
      "[" + entry + ", NaN]",                           //
      "[" + entry + ", -Infinity]",                     //
      "[" + entry + ", 01]",                            //
      "[" + entry + ", 1.]",                            //
      "[" + entry + ", -]",                             //
      "[" + entry + ", 1e+]",                           //
      "[" + entry + ", .5]",                            //
      "[" + entry + ", +1]",                            //
      "[" + entry + ", 0x10]",                          //
      "[" + entry + ", nullx]",                         //
      "[" + entry + ", truex]",                         //
      "[" + entry + ", 1x]",                            //
      "[" + entry + ", \"\\x\"]",                       // no such escape
      "[" + entry + ", \"\\ud800\"]",                   // half a surrogate pair
      "[" + entry + ", \"a\tb\"]",                      // control character in a string
      "[" + entry + ", \"\xC3\x28\"]",                  // not UTF-8
      "[" + entry + ", tru]",                           //
      "[" + entry + ",]",                               //
      "{\"results\": [" + entry + "] \"more\": 1}",     //
      "{\"results\" [" + entry + "]}",                  //
      std::string(2000, '[') + std::string(2000, ']'),  // deeper than 1024
  };
  for (const std::string& text : texts) {
    LoadState state;
    const DecodeResult result = DecodeInput(state.Decoder, WriteText("not_json.json", text));
    EXPECT_EQ(result.Kind, InputKind::KissLog) << text.substr(0, 80);
    // Falling back to a KISS log is not an error; such text simply gives no record.
    EXPECT_TRUE(result.Error.empty());
    EXPECT_EQ(state.Store.Count(), 0) << text.substr(0, 80);
  }

  KissLogWriter log;
  // The bracket stands before the first frame, so the first byte suggests JSON while the rest is a
  // log. The numbers after the semicolons become stamp values 1 to 3.
  log.Raw({'['}).TimeStampText("2014-09-08 10:21:33.120 UTC;1;2;3").Telemetry({0x0ABC});
  const std::string path = testing::TempPath("bracket.kss");
  ASSERT_TRUE(log.WriteTo(path));
  LoadState state;
  const DecodeResult result = DecodeInput(state.Decoder, path);
  EXPECT_EQ(result.Kind, InputKind::KissLog);
  ASSERT_EQ(state.Store.Count(), 1);
  EXPECT_EQ(state.Store.Timestamp(1), "2014-09-08 10:21:33.120 UTC");
  EXPECT_EQ(state.Store.StampValue(1, 3), 3);
}

// --- in a load ---------------------------------------------------------------------

TEST(SatnogsLoadTest, ExportsLeaveTheKissTimeStampAsItWas) {
  KissLogWriter first;
  first.TimeStampText("2014-09-08 09:00:00.500 UTC;1.5;2;3").Telemetry({1});
  KissLogWriter third;  // no time-stamp frame: carries on with the text of the first
  third.Telemetry({3});
  const std::string a = testing::TempPath("mix_a.kss");
  const std::string c = testing::TempPath("mix_c.kss");
  ASSERT_TRUE(first.WriteTo(a));
  ASSERT_TRUE(third.WriteTo(c));
  // By bytes the capital B would sort ahead of mix_a.kss; without regard to case the name falls
  // between the two logs.
  const std::string b = WriteText("mix_B.csv", "2014-09-08 10:00:00|" + TelemetryHex(2) + "\n");

  LoadState state;
  std::vector<InputKind> kinds;
  LoadCallbacks callbacks;
  // Runs between one input and the next, which makes it the place to look at the decoder before
  // the third file changes it.
  callbacks.AfterInput = [&](const InputReport& report) {
    kinds.push_back(report.Result.Kind);
    if (report.Result.Kind == InputKind::FramesTable) {
      // The decoder still holds the text and numbers of the first log, although the table's record
      // has a stamp of its own.
      EXPECT_EQ(state.Decoder.CurrentTimestamp(), "2014-09-08 09:00:00.500 UTC");
      EXPECT_EQ(state.Decoder.StampNumber(1), 1.5);
    }
    return true;
  };
  // The paths are handed over in reverse, so the expected kinds and record numbers hold only if
  // the load sorts them first.
  DecodeLoad(state, {c, b, a}, callbacks);
  EXPECT_EQ(kinds, (std::vector<InputKind>{InputKind::KissLog, InputKind::FramesTable,
                                           InputKind::KissLog}));
  ASSERT_EQ(state.Store.Count(), 3);
  EXPECT_EQ(state.Store.Timestamp(1), "2014-09-08 09:00:00.500 UTC");
  EXPECT_EQ(state.Store.StampValue(1, 1), 1.5);
  EXPECT_EQ(state.Store.Timestamp(2), "2014-09-08 10:00:00.000 UTC");
  EXPECT_EQ(state.Store.StampValue(2, 1), 0);
  EXPECT_EQ(state.Store.Timestamp(3), "2014-09-08 09:00:00.500 UTC");
  EXPECT_EQ(state.Store.StampValue(3, 1), 0);  // numbers start afresh in every KISS log
  // A raw count of 3 gives 15 / 36864 * 1000 = 0.4069, shown with two decimals.
  EXPECT_EQ(ValueText(0, state.Store.Value(3, 0)), "0.41");
}

TEST(SatnogsLoadTest, LongFramesAreKeptToThePositionsOfAKissFrame) {
  // 100 000 bytes: the record is made from the first 511 after the command
  // byte, as for a KISS frame of that length.
  ByteString frame = Telemetry(0x0ABC);
  // The frame grows behind its telemetry, so the filler shows up in the raw log only after the 169
  // payload bytes.
  frame.resize(100000, 0x5A);
  const std::string path = WriteText("long.csv", "2014-09-08 10:00:00|" + Hex(frame, true) + "\n");
  LoadState state;
  const DecodeResult result = DecodeInput(state.Decoder, path);
  EXPECT_EQ(result.Records, 1u);
  ASSERT_EQ(state.RawLog.LineCount(), 1u);
  // 2 + 167 + 326 = 495 payload bytes; with the 16 bytes of AX.25 addresses, control and protocol
  // ID ahead of them, that is the 511 kept.
  EXPECT_EQ(state.RawLog.Line(0), "2014-09-08 10:00:00.000 UTC: 0A BC " + Repeat("00 ", 167) +
                                      Repeat("5A ", 326) + "\r\n");
}

// The window stops a load at once when it is closed: the callback that says
// so is asked while a page is walked and while frames are decoded.
TEST(SatnogsLoadTest, CallbackStopsReadingAndDecoding) {
  std::string page = "[";
  std::string table;
  // First counts 100 to 109 make ten different frames, so none is left out as a duplicate although
  // they are only a second apart.
  for (int k = 0; k < 10; ++k) {
    char time[32];
    std::snprintf(time, sizeof time, "2014-09-08 10:00:%02d", k);
    std::string iso = time;
    // Position 10 is the blank between date and time, just after the ten characters of the date.
    iso[10] = 'T';
    page += std::string(k ? "," : "") + Entry(Quoted(iso + "Z"), Quoted(TelemetryHex(100 + k)));
    table += std::string(time) + "|" + TelemetryHex(100 + k) + "\n";
  }
  page += "]";
  for (const std::string& path : {WriteText("stop.json", page), WriteText("stop.csv", table)}) {
    // With 0 the very first call already says stop; with 3 the work has begun when the stop comes.
    for (int allowed : {0, 3}) {
      LoadState state;
      int calls = 0;
      // The callback answers true for its first allowed calls and false from then on.
      const DecodeResult result =
          DecodeInput(state.Decoder, path, [&calls, allowed] { return calls++ < allowed; });
      EXPECT_TRUE(result.Stopped) << path;
      // One call beyond the allowed ones means that the first false ended the work and the
      // callback was not asked again.
      EXPECT_EQ(calls, allowed + 1) << path;
      // Only an upper bound, because calls made before a frame is decoded use up part of the
      // allowance.
      EXPECT_LE(state.Store.Count(), allowed) << path;
    }
  }
}

TEST(SatnogsLoadTest, CountsText) {
  // This result has plural counts and a line number; the page below has the singular forms and an
  // index, so both wordings are covered.
  DecodeResult table;
  table.Kind = InputKind::FramesTable;
  table.Records = 36;
  table.Duplicates = 2;
  table.Skipped = 3;
  table.FirstSkipped = 7;
  EXPECT_EQ(ExportCountsText(table),
            "36 records, 2 duplicates left out, 3 entries skipped (the first at line 7)");
  DecodeResult page;
  page.Kind = InputKind::TelemetryPage;
  page.Records = 1;
  page.Duplicates = 1;
  page.Skipped = 1;
  // Index 0 is a real position, so whether to name it must be decided by Skipped and not by
  // FirstSkipped being above zero.
  page.FirstSkipped = 0;
  EXPECT_EQ(ExportCountsText(page),
            "1 record, 1 duplicate left out, 1 entry skipped (the first at index 0)");
  // A result as first constructed has no export counts to tell, so the text is empty.
  EXPECT_EQ(ExportCountsText(DecodeResult{}), "");
}

}  // namespace
}  // namespace orvilex
