// InfluxDB line protocol of the records, byte for byte: keys, escaping, the
// records that are left out and why, and points that share a time.

#include "export/line_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace orvilex {
namespace {

// The position in this table is the field number, so the order must match the catalogue's.
// RampFields builds its expected text from these literals and not from FieldKeysOf, so a changed
// key shows up as a failure. An entry too few would leave a null pointer at the end, which
// std::string cannot be built from.
const char* const kKeys[kFieldCount] = {"_x_solar_cell1_curr",
                                        "_x_solar_cell1_curr_2",
                                        "_x_solar_cell2_curr",
                                        "_y_solar_cell1_curr",
                                        "_y_solar_cell2_curr",
                                        "_y_solar_cell3_curr",
                                        "_y_solar_cell1_curr_2",
                                        "_y_solar_cell2_curr_2",
                                        "_y_solar_cell3_curr_2",
                                        "_z_solar_cell1_curr",
                                        "_z_solar_cell2_curr",
                                        "_z_solar_cell3_curr",
                                        "_z_solar_cell1_curr_2",
                                        "_z_solar_cell2_curr_2",
                                        "_z_solar_cell3_curr_2",
                                        "bus_current",
                                        "bus_voltage",
                                        "sat_surface_x",
                                        "sat_surface_y",
                                        "sat_surface_z",
                                        "sat_surface_x_2",
                                        "sat_surface_y_2",
                                        "sat_surface_z_2",
                                        "batt_2",
                                        "batt_1",
                                        "receiver2",
                                        "transmitter2",
                                        "receiver1",
                                        "transmitter1",
                                        "gyro_sensor_y_axis",
                                        "gyro_sensor_x_axis",
                                        "gyro_sensor_z_axis",
                                        "magnetic_field_sensor",
                                        "magnetic_valve_1",
                                        "storage_box_top",
                                        "adc_board",
                                        "eps_board",
                                        "cdh1_board",
                                        "cam3_board",
                                        "fmr1_board",
                                        "bottom_of_membrane",
                                        "inflatabletube1",
                                        "inflatabletube2",
                                        "inside_pipe",
                                        "inside_storage_box",
                                        "prim_pressure",
                                        "sec_pressure",
                                        "no_data",
                                        "magfield_ref_value",
                                        "magfield_y_axis",
                                        "magfield_x_axis",
                                        "magfield_z_axis",
                                        "gyro_y_axis",
                                        "gyro_x_axis",
                                        "gyro_z_axis",
                                        "no_data_2",
                                        "sun_sensor_1_x",
                                        "sun_sensor_1_x_2",
                                        "sun_sensor_1_y",
                                        "sun_sensor_1_y_2",
                                        "sun_sensor_2_x",
                                        "sun_sensor_2_x_2",
                                        "sun_sensor_2_y",
                                        "sun_sensor_2_y_2",
                                        "sun_sensor_4_y",
                                        "sun_sensor_4_y_2",
                                        "sun_sensor_4_x",
                                        "sun_sensor_4_x_2",
                                        "sun_sensor_3_y",
                                        "sun_sensor_3_y_2",
                                        "sun_sensor_3_x",
                                        "sun_sensor_3_x_2",
                                        "sun_sensor_6_y",
                                        "sun_sensor_6_y_2",
                                        "sun_sensor_6_x",
                                        "sun_sensor_6_x_2",
                                        "sun_sensor_5_y",
                                        "sun_sensor_5_y_2",
                                        "sun_sensor_5_x",
                                        "sun_sensor_5_x_2",
                                        "shunt_1",
                                        "shunt_2",
                                        "adc",
                                        "cam1__cam2",
                                        "cam3",
                                        "satellite_time"};

// Values 0.5 * i, with the fields named by kKeys.
std::vector<double> Ramp() {
  // Multiples of 0.5 are exact in binary, so their decimal text is short and RampFields can form
  // it with integers alone.
  std::vector<double> v(kFieldCount);
  for (int i = 0; i < kFieldCount; ++i) v[i] = 0.5 * i;
  return v;
}

// Builds the field part of a line as the writer should print it for Ramp(), leaving out the field
// numbers in skipped.
std::string RampFields(const std::vector<int>& skipped = {}) {
  std::string fields;
  for (int i = 0; i < kFieldCount; ++i) {
    bool skip = false;
    for (int s : skipped) skip = skip || s == i;
    if (skip) continue;
    // The comma depends on what has been written, not on i, so skipping field 0 leaves no comma at
    // the front.
    if (!fields.empty()) fields += ',';
    // Integer halves give the digits: i = 3 becomes 1 and ".5", i = 4 becomes 2 and ".0". Whole
    // values are thus expected with their ".0".
    fields += std::string(kKeys[i]) + "=" + std::to_string(i / 2) + (i % 2 ? ".5" : ".0");
  }
  return fields;
}

TEST(LineProtocolTest, FieldKeysOfTheCatalogue) {
  const FieldKeys keys = FieldKeysOf(CatalogueCaptions());
  for (int i = 0; i < kFieldCount; ++i) EXPECT_EQ(keys[i], kKeys[i]) << i;
}

// Keys are given out in field order: letters become lower case, other characters turn into
// underscores, and a key already taken gets the first free number from 2 up. A duplicate key
// within one point would make one field hide the other.
TEST(LineProtocolTest, FieldKeysStayUniqueAndAvoidTime) {
  FieldTexts captions;
  for (int i = 0; i < kFieldCount; ++i) captions[i] = "F" + std::to_string(i);
  captions[0] = "Time";
  captions[1] = "a b";
  captions[2] = "a_b_2";  // what the next "a b" would get
  captions[3] = "A-B";
  // The literal is in two parts because b is a hex digit and would otherwise be read as part of
  // the \xB5 escape.
  captions[4] =
      "a\xB5"
      "b";
  captions[6] = "   ";
  const FieldKeys keys = FieldKeysOf(captions);
  // InfluxDB keeps the name time for the timestamp, so it counts as taken from the start and even
  // the first caption of that name gets a number.
  EXPECT_EQ(keys[0], "time_2");
  EXPECT_EQ(keys[1], "a_b");
  EXPECT_EQ(keys[2], "a_b_2");
  // "A-B" also reduces to a_b. That is taken by field 1 and a_b_2 by field 2's own caption, so the
  // search goes on to 3, and field 4 then gets 4.
  EXPECT_EQ(keys[3], "a_b_3");
  EXPECT_EQ(keys[4], "a_b_4");
  EXPECT_EQ(keys[5], "f5");
  // A caption with nothing usable in it falls back to its field number, counted from 0.
  EXPECT_EQ(keys[6], "field_6");
}

TEST(LineProtocolTest, Escaping) {
  EXPECT_EQ(EscapeMeasurement("davezo"), "davezo");
  EXPECT_EQ(EscapeMeasurement("my telemetry, pass 2"), "my\\ telemetry\\,\\ pass\\ 2");
  // In a measurement an equals sign needs no escape, and a backslash stands for itself unless a
  // character that can be escaped follows it.
  EXPECT_EQ(EscapeMeasurement("a=b\\c"), "a=b\\c");
  // In keys the equals sign must be escaped as well, since a bare one would end the key and start
  // the value.
  EXPECT_EQ(EscapeKey("a b,c=d"), "a\\ b\\,c\\=d");
  const struct {
    const char* value;
    const char* escaped;
  } tags[] = {
      {"davezo_pass.kss", "davezo_pass.kss"},
      {"pass 2, north=1.kss", "pass\\ 2\\,\\ north\\=1.kss"},
      {"back\\slash.kss", "back\\slash.kss"},
      {"ends\\", "ends_"},
      {"a\\ b", "a_\\ b"},
      {"a\\=b\\,c", "a_\\=b_\\,c"},
      {"two\nlines\r.kss", "two_lines_.kss"},
  };
  for (const auto& t : tags) EXPECT_EQ(EscapeTagValue(t.value), t.escaped) << t.value;

  // A log name in a single-byte code page becomes UTF-8; one in UTF-8 stays.
  const std::vector<double> ramp = Ramp();
  LineProtocolWriter writer(kDefaultMeasurement, CatalogueCaptions());
  StringSink sink;
  writer.WriteRecord(sink, "caf\xE9 1.kss", "2014-09-08 10:21:33.120 UTC", ramp.data());
  // The literal is split before the e, which is a hex digit and would otherwise extend the \x9F
  // escape.
  writer.WriteRecord(sink,
                     "Gr\xC3\xB6\xC3\x9F"
                     "e.kss",
                     "2014-09-08 10:21:33.120 UTC", ramp.data());
  // Searching backwards from position 0 can match only at the very start, so this tests the prefix
  // of the first line.
  EXPECT_EQ(sink.text.rfind("davezo,source=caf\xC3\xA9\\ 1.kss ", 0), 0u);
  EXPECT_NE(sink.text.find("\ndavezo,source=Gr\xC3\xB6\xC3\x9F"
                           "e.kss "),
            std::string::npos);
}

TEST(LineProtocolTest, MeasurementNamesThatCannotBeWritten) {
  // An empty answer means the name can be used; otherwise the text is the reason it cannot.
  EXPECT_EQ(MeasurementProblem("davezo"), "");
  EXPECT_EQ(MeasurementProblem("my telemetry, pass 2"), "");
  EXPECT_EQ(MeasurementProblem("a\\b"), "");
  // A leading # would turn the point into a comment, and a line break would split it. A backslash
  // at the end, or before a space or comma, would be confused with an escape. The last name is not
  // valid UTF-8. Unlike log names, which are altered to fit, such measurement names are refused.
  for (const char* bad :
       {"", "#davezo", "two\nlines", "tab\there", "end\\", "a\\ b", "a\\,b", "caf\xE9"}) {
    EXPECT_NE(MeasurementProblem(bad), "") << bad;
  }
}

TEST(LineProtocolTest, DatabaseForTheImporter) {
  const std::vector<double> ramp = Ramp();
  RecordStore store;
  store.Append("2014-09-08 10:21:33.120 UTC", 0, 0, 0, ramp.data());
  StringSink sink;
  // A source is the number of its first record, counted from 1, and the log's name. The last
  // argument adds the CONTEXT-DATABASE line to the header; without it, as in PointsOfALoad, the
  // header is just "# DML".
  WriteLineProtocol(sink, kDefaultMeasurement, CatalogueCaptions(), store, {{1, "a.kss"}},
                    "davezo telemetry");
  EXPECT_EQ(sink.text, "# DML\n# CONTEXT-DATABASE: davezo telemetry\ndavezo,source=a.kss " +
                           RampFields() + " 1410171693120000000\n");
  EXPECT_EQ(DatabaseProblem("davezo telemetry"), "");
  // The database name stands unescaped in a comment line, so a line break would end it early.
  // Spaces are accepted inside the name but not at its ends.
  for (const char* bad : {"", " lead", "trail ", "a:b", "new\nline"}) {
    EXPECT_NE(DatabaseProblem(bad), "") << bad;
  }
}

TEST(LineProtocolTest, PointsOfALoad) {
  RecordStore store;
  const std::vector<double> ramp = Ramp();
  store.Append("2014-09-08 10:21:33.120 UTC", 0, 0, 0, ramp.data());
  store.Append("", 0, 0, 0, ramp.data());
  // The text has the shape of a time but hour 25 and minute 61 do not exist, so it counts as
  // WithoutTime, just like the empty text above.
  store.Append("2014-09-08 25:61:00 UTC", 0, 0, 0, ramp.data());
  // One millisecond before 1970 is a valid time and must come out as -1000000 nanoseconds, not be
  // mistaken for a missing one.
  store.Append("1969-12-31 23:59:59.999 UTC", 0, 0, 0, ramp.data());
  store.Append("2014-09-08 10:21:43 UTC", 0, 0, 0, ramp.data());  // second log
  const std::string expected =
      "# DML\n"
      "tlm\\ data\\,\\ v2,source=pass\\ 1.kss " +
      RampFields() + " 1410171693120000000\n" + "tlm\\ data\\,\\ v2,source=pass\\ 1.kss " +
      RampFields() + " -1000000\n" + "tlm\\ data\\,\\ v2,source=p2.kss " + RampFields() +
      " 1410171703000000000\n";
  StringSink sink;
  // The second log starts at record 5 of the store, counting the two records that are left out.
  // Numbering by written points instead would put the last point under the wrong log.
  const LineProtocolCounts counts = WriteLineProtocol(sink, "tlm data, v2", CatalogueCaptions(),
                                                      store, {{1, "pass 1.kss"}, {5, "p2.kss"}});
  EXPECT_EQ(sink.text, expected);
  EXPECT_EQ(counts.Points, 3u);
  EXPECT_EQ(counts.WithoutTime, 2u);
  EXPECT_EQ(counts.LeftOut(), 2u);
}

TEST(LineProtocolTest, ValuesThatAreNotFiniteAreLeftOutOfThePoint) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = Ramp();
  // Gaps at the first two fields, in the middle and at the last field cover the places where a
  // stray comma could appear.
  values[0] = nan;
  values[1] = -inf;
  values[40] = inf;
  values[85] = nan;
  // A point needs at least one field, so a record without a finite value gives no line at all and
  // is counted under WithoutValues.
  const std::vector<double> none(kFieldCount, nan);
  LineProtocolWriter writer(kDefaultMeasurement, CatalogueCaptions());
  StringSink sink;
  writer.WriteRecord(sink, "x.kss", "2014-09-08 10:21:33.120 UTC", values.data());
  writer.WriteRecord(sink, "x.kss", "2014-09-08 10:21:34.120 UTC", none.data());
  EXPECT_EQ(sink.text,
            "davezo,source=x.kss " + RampFields({0, 1, 40, 85}) + " 1410171693120000000\n");
  EXPECT_EQ(writer.Counts().Points, 1u);
  EXPECT_EQ(writer.Counts().WithoutValues, 1u);
}

TEST(LineProtocolTest, TimesInfluxDbCannotStoreAreLeftOut) {
  const std::vector<double> ramp = Ramp();
  LineProtocolWriter writer(kDefaultMeasurement, CatalogueCaptions());
  StringSink sink;
  // InfluxDB stores nanoseconds in a signed 64-bit integer, which reaches to about
  // 9223372036854.775 ms either side of 1970. The second and third times are the outermost whole
  // milliseconds that fit; their neighbours are one millisecond too far. Years 1 and 9999 would
  // overflow when multiplied by a million, so the range has to be checked in milliseconds.
  for (const char* time :
       {"1677-09-21 00:12:43.145 UTC", "1677-09-21 00:12:43.146 UTC", "2262-04-11 23:47:16.854 UTC",
        "2262-04-11 23:47:16.855 UTC", "0001-01-01 00:00:00 UTC", "9999-12-31 23:59:59.999 UTC"}) {
    writer.WriteRecord(sink, "x.kss", time, ramp.data());
  }
  EXPECT_EQ(sink.text, "davezo,source=x.kss " + RampFields() + " -9223372036854000000\n" +
                           "davezo,source=x.kss " + RampFields() + " 9223372036854000000\n");
  EXPECT_EQ(writer.Counts().Points, 2u);
  EXPECT_EQ(writer.Counts().OutsideTimeRange, 4u);
}

TEST(LineProtocolTest, RecordsSharingATimeStayPointsOfTheirOwn) {
  const std::vector<double> ramp = Ramp();
  // The writer remembers the source and time of the run it is in, so one writer must see the
  // records in order. InfluxDB treats points with the same measurement, tags and time as one, so
  // repeats within a run are moved on by 1 ns, then 2 ns.
  LineProtocolWriter writer(kDefaultMeasurement, CatalogueCaptions());
  StringSink sink;
  const char* const t1 = "2014-09-08 10:21:33.120 UTC";
  const char* const t2 = "2014-09-08 10:21:43.120 UTC";
  writer.WriteRecord(sink, "a.kss", t1, ramp.data());
  writer.WriteRecord(sink, "a.kss", t1, ramp.data());
  writer.WriteRecord(sink, "a.kss", "", ramp.data());  // left out; the run goes on
  writer.WriteRecord(sink, "a.kss", t1, ramp.data());
  writer.WriteRecord(sink, "a.kss", t2, ramp.data());
  // The time equals that of the record before, but the source tag differs, so the points cannot
  // collide and the offset starts again at 0.
  writer.WriteRecord(sink, "b.kss", t2, ramp.data());  // another series
  writer.WriteRecord(sink, "b.kss", t2, ramp.data());
  const std::string a = "davezo,source=a.kss " + RampFields() + " ";
  const std::string b = "davezo,source=b.kss " + RampFields() + " ";
  EXPECT_EQ(sink.text, a + "1410171693120000000\n" + a + "1410171693120000001\n" + a +
                           "1410171693120000002\n" + a + "1410171703120000000\n" + b +
                           "1410171703120000000\n" + b + "1410171703120000001\n");
}

TEST(LineProtocolTest, BlocksOfRecordsGiveTheSamePointsAsOneByOne) {
  RecordStore store;
  std::vector<double> values(kFieldCount);
  for (int n = 1; n <= 150; ++n) {
    // Adding NaN makes the whole sum NaN, so field 3 is missing from each fifth record.
    for (int i = 0; i < kFieldCount; ++i)
      values[i] = n * 100 + i + (n % 5 == 0 && i == 3 ? std::nan("") : 0.5);
    // Adding 10 keeps minutes and seconds at two digits: n = 150 gives 10:12:40.
    const std::string time =
        "2014-09-08 10:" + std::to_string(10 + n / 60) + ":" + std::to_string(10 + n % 40) + " UTC";
    store.Append(n % 11 ? time : "no time", 0, 0, 0, values.data());
  }
  const std::vector<LoadSource> sources{{1, "a.kss"}, {70, "b.kss"}};
  StringSink blocks;
  const LineProtocolCounts counts =
      WriteLineProtocol(blocks, kDefaultMeasurement, CatalogueCaptions(), store, sources);
  StringSink oneByOne;
  LineProtocolWriter writer(kDefaultMeasurement, CatalogueCaptions());
  // WriteRecord writes no header, while WriteLineProtocol does, so it has to be written here first
  // for the texts to match.
  writer.WriteHeader(oneByOne);
  for (int n = 1; n <= store.Count(); ++n) {
    writer.WriteRecord(oneByOne, n < 70 ? "a.kss" : "b.kss", store.Timestamp(n), store.Values(n));
  }
  EXPECT_EQ(blocks.text, oneByOne.text);
  // Of the numbers 1 to 150, 13 are multiples of 11 and carry no time, which leaves 137.
  EXPECT_EQ(counts.Points, 137u);
  EXPECT_EQ(counts.WithoutTime, 13u);
  // The last point: record 150 of b.kss, field 3 left out.
  const std::string last = blocks.text.substr(blocks.text.rfind("\ndavezo,"));
  const std::string start =
      "\ndavezo,source=b.kss _x_solar_cell1_curr=15000.5,_x_solar_cell1_curr_2=15001.5,"
      "_x_solar_cell2_curr=15002.5,_y_solar_cell2_curr=15004.5,";
  EXPECT_EQ(last.substr(0, start.size()), start);
  // The equals sign matters: without it the search would also find _y_solar_cell1_curr_2, which is
  // present.
  EXPECT_EQ(last.find("_y_solar_cell1_curr="), std::string::npos);
}

TEST(LineProtocolTest, ManyRecordsOnSeveralThreadsGiveThePointsOfOneThread) {
  // Long enough for the threaded writer: runs of shared times across chunk
  // ends, records without a time or without a finite value, three logs.
  ::setenv("ORVILEX_THREADS", "4", 1);
  RecordStore store;
  std::vector<double> values(kFieldCount);
  const std::vector<double> none(kFieldCount, std::nan(""));
  for (int n = 1; n <= 20001; ++n) {
    // Thirds have no short decimal form, so the comparison also covers the printing of long
    // fractions.
    for (int i = 0; i < kFieldCount; ++i) values[i] = n + i / 3.0;
    const int second = n / 5;  // five records per time stamp
    // The offsets keep two digits throughout: n = 5 to 9 give second 1 and the text 10:10:11.
    // Neighbouring values of second differ in their remainder by 50, so a run ends after its five
    // records.
    const std::string time = n % 17 ? "2014-09-08 1" + std::to_string(second / 3600 % 10) + ":" +
                                          std::to_string(10 + second / 60 % 50) + ":" +
                                          std::to_string(10 + second % 50) + " UTC"
                                    : "no time";
    store.Append(time, 0, 0, 0, n % 101 ? values.data() : none.data());
  }
  // Record 4097 lies inside the run 4095 to 4099, so the log changes while the time stays the same
  // and the offsets must restart. Record 15000 begins both a log and a run.
  const std::vector<LoadSource> sources{{1, "a.kss"}, {4097, "b.kss"}, {15000, "c.kss"}};
  StringSink threaded;
  const LineProtocolCounts counts =
      WriteLineProtocol(threaded, kDefaultMeasurement, CatalogueCaptions(), store, sources);
  ::unsetenv("ORVILEX_THREADS");
  StringSink oneByOne;
  LineProtocolWriter writer(kDefaultMeasurement, CatalogueCaptions());
  writer.WriteHeader(oneByOne);
  for (int n = 1; n <= store.Count(); ++n) {
    writer.WriteRecord(oneByOne,
                       n < 4097    ? "a.kss"
                       : n < 15000 ? "b.kss"
                                   : "c.kss",
                       store.Timestamp(n), store.Values(n));
  }
  EXPECT_EQ(threaded.text.size(), oneByOne.text.size());
  // The texts are compared inside EXPECT_TRUE so that a mismatch does not print both of them, many
  // megabytes long.
  EXPECT_TRUE(threaded.text == oneByOne.text);
  EXPECT_EQ(counts.Points, writer.Counts().Points);
  EXPECT_EQ(counts.WithoutTime, writer.Counts().WithoutTime);
  EXPECT_EQ(counts.WithoutValues, writer.Counts().WithoutValues);
  // There are 198 multiples of 101 up to 20001. Eleven of them are also multiples of 17 and lack a
  // time too, so at least 187 are counted here whichever reason is tested first.
  EXPECT_GT(counts.WithoutValues, 100u);
  // The stamps are whole seconds and end in nine zeros, so a final 4 can come only from the offset
  // within a run.
  EXPECT_NE(threaded.text.find("000000004\n"), std::string::npos);  // the fifth of a run
}

TEST(LineProtocolTest, WithoutASourceThereIsNoTag) {
  const std::vector<double> ramp = Ramp();
  LineProtocolWriter writer(kDefaultMeasurement, CatalogueCaptions());
  StringSink sink;
  // An empty source drops the whole tag with its comma, because line protocol does not allow an
  // empty tag value.
  writer.WriteRecord(sink, "", "2014-09-08 10:21:33.120 UTC", ramp.data());
  EXPECT_EQ(sink.text, "davezo " + RampFields() + " 1410171693120000000\n");
}

}  // namespace
}  // namespace orvilex
