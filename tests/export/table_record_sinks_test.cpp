// The data table and line protocol written record by record as the decoder
// delivers them (on one thread and on several) give the same bytes as the
// writers over a store; the line protocol takes each log's name as it comes.
// A long load, formatted on worker threads, gives the bytes of the writers
// fed one record at a time; a sink that fails stops the export.

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoding/kiss_decoder.h"
#include "decoding/parallel_decoder.h"
#include "export/data_table_record_sink.h"
#include "export/line_protocol_record_sink.h"
#include "support/kiss_log_writer.h"

namespace orvilex {
namespace {

// 700 records (more than ten blocks of the writers), time stamps shared by
// runs of records, some without a reception time.
testing::ByteString SampleLog(int first) {
  testing::KissLogWriter log;
  for (int k = first; k < first + 700; ++k) {
    if (k % 7 == 0) {
      log.TimeStampText(k % 5 ? "2014-09-08 10:" + std::to_string(10 + k / 60 % 50) + ":" +
                                    std::to_string(10 + k % 50) + ".5 UTC;" + std::to_string(k) +
                                    ".25;" + std::to_string(-k)
                              : "no time UTC;1");
    }
    std::vector<std::uint16_t> counts(80);
    for (int i = 0; i < 80; ++i) counts[i] = static_cast<std::uint16_t>((k * 37 + i * 1013) % 4096);
    log.Telemetry(counts);
  }
  return log.Bytes();
}

void DecodeInto(KissDecoder& decoder, const testing::ByteString& bytes, unsigned threads) {
  decoder.BeginFile();
  ParallelDecoder parallel(decoder, threads, 2048);
  DecodeResult result;
  parallel.Feed(bytes.data(), bytes.size(), result, {});
  parallel.Flush(result, {});
  decoder.EndFile();
}

TEST(TableRecordSinksTest, SameBytesAsTheWritersOverAStore) {
  const testing::ByteString a = SampleLog(0);
  const testing::ByteString b = SampleLog(5000);
  RecordStore store;
  RawFrameLog raw;
  KissDecoder storeDecoder(store, raw);
  DecodeInto(storeDecoder, a, 1);
  const int firstOfB = store.Count() + 1;
  DecodeInto(storeDecoder, b, 1);
  ASSERT_EQ(store.Count(), 1400);
  const std::string table = DataTableText(CatalogueCaptions(), CatalogueUnits(), store);
  StringSink expectedPoints;
  const LineProtocolCounts expectedCounts = WriteLineProtocol(
      expectedPoints, "m", CatalogueCaptions(), store, {{1, "a.kss"}, {firstOfB, "b.kss"}});
  ASSERT_GT(expectedCounts.WithoutTime, 0u);
  ASSERT_GT(expectedCounts.Points, 1000u);

  for (unsigned threads : {1u, 3u, 8u}) {
    StringSink tableOut;
    DataTableRecordSink lines(tableOut, CatalogueCaptions(), CatalogueUnits());
    KissDecoder tableDecoder(lines);
    DecodeInto(tableDecoder, a, threads);
    DecodeInto(tableDecoder, b, threads);
    lines.Finish();
    EXPECT_EQ(lines.Records(), 1400u) << threads;
    EXPECT_EQ(tableOut.text, table) << threads;

    StringSink pointsOut;
    LineProtocolRecordSink points(pointsOut, "m", CatalogueCaptions());
    KissDecoder pointsDecoder(points);
    points.BeginInput("a.kss");
    DecodeInto(pointsDecoder, a, threads);
    points.BeginInput("b.kss");
    DecodeInto(pointsDecoder, b, threads);
    points.Finish();
    EXPECT_EQ(pointsOut.text, expectedPoints.text) << threads;
    EXPECT_EQ(points.Counts().Points, expectedCounts.Points) << threads;
    EXPECT_EQ(points.Counts().WithoutTime, expectedCounts.WithoutTime) << threads;
  }
}

// A record as the decoder hands it on, and the log it comes from.
struct HandedRecord {
  int Input;
  TimeStampState Stamp;
  std::array<double, kFieldCount> Values;
};

const char* const kInputNames[] = {"a.kss", "b,c d.kss", "e.kss"};

// 16000 records (far more than the sinks format on one thread, in many
// chunks) from three logs. Runs of nine records share a reception time; one
// run of 600 crosses the end of the second log and several chunk ends. Some
// records have no reception time (an empty text, or one that needs quotes
// in the table) or one InfluxDB cannot store; some values are not finite,
// and some records have no finite value at all.
std::vector<HandedRecord> LongLoad() {
  std::vector<HandedRecord> records(16000);
  const double inf = std::numeric_limits<double>::infinity();
  for (int k = 0; k < static_cast<int>(records.size()); ++k) {
    HandedRecord& record = records[k];
    record.Input = k < 5000 ? 0 : k < 11000 ? 1 : 2;
    const int run = k >= 10800 && k < 11400 ? 1200 : k / 9;
    const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    std::string& text = record.Stamp.Text;
    if (k % 97 == 5) {
      text = k % 2 ? "" : "no \"time\", UTC";
    } else if (k % 389 == 7) {
      text = "2300-01-01 00:00:00 UTC";
    } else {
      text = "2014-09-08 " + two(10 + run / 3600 % 10) + ":" + two(run / 60 % 60) + ":" +
             two(run % 60) + "." + std::to_string(run % 7) + " UTC";
    }
    record.Stamp.Numbers[0] = run;
    record.Stamp.Numbers[1] = k * 0.25;
    record.Stamp.Numbers[2] = -k;
    for (int i = 0; i < kFieldCount; ++i) {
      double& value = record.Values[i];
      value = ((k * 37 + i * 1013) % 4096) * 0.0048828125 - i;
      if ((k + i) % 101 == 0) value = std::nan("");
      if ((k + 2 * i) % 211 == 0) value = i % 2 ? inf : -inf;
    }
    if (k % 431 == 9) record.Values.fill(std::nan(""));
  }
  return records;
}

// The bytes of the writers fed one record at a time.
std::string TableOneByOne(const std::vector<HandedRecord>& records) {
  StringSink out;
  DataTableWriter writer(CatalogueCaptions(), CatalogueUnits());
  writer.WriteHeader(out);
  int n = 0;
  for (const HandedRecord& r : records) {
    writer.WriteRecord(out, ++n, r.Stamp.Text,
                       {r.Stamp.Numbers[0], r.Stamp.Numbers[1], r.Stamp.Numbers[2]},
                       r.Values.data());
  }
  return out.text;
}

std::string PointsOneByOne(const std::vector<HandedRecord>& records, LineProtocolCounts& counts) {
  StringSink out;
  LineProtocolWriter writer("m", CatalogueCaptions());
  writer.WriteHeader(out, "db");
  for (const HandedRecord& r : records) {
    writer.WriteRecord(out, kInputNames[r.Input], r.Stamp.Text, r.Values.data());
  }
  counts = writer.Counts();
  return out.text;
}

// Hands the records to a line protocol sink, each log's name before its records.
void HandTo(LineProtocolRecordSink& points, const std::vector<HandedRecord>& records) {
  int input = -1;
  for (const HandedRecord& r : records) {
    if (r.Input != input) points.BeginInput(kInputNames[input = r.Input]);
    points.TakeRecord(r.Stamp, nullptr, 0, r.Values.data());
  }
}

void HandTo(DataTableRecordSink& lines, const std::vector<HandedRecord>& records) {
  for (const HandedRecord& r : records) lines.TakeRecord(r.Stamp, nullptr, 0, r.Values.data());
}

// Sets ORVILEX_THREADS, which the sinks' formatting threads follow, for a scope.
class ThreadsSetting {
 public:
  explicit ThreadsSetting(const char* threads) { ::setenv("ORVILEX_THREADS", threads, 1); }
  ~ThreadsSetting() { ::unsetenv("ORVILEX_THREADS"); }
};

TEST(TableRecordSinksTest, ALongLoadOnSeveralThreadsHasTheBytesOfTheWritersOneByOne) {
  const std::vector<HandedRecord> records = LongLoad();
  const std::string table = TableOneByOne(records);
  LineProtocolCounts expectedCounts;
  const std::string points = PointsOneByOne(records, expectedCounts);
  ASSERT_GT(expectedCounts.WithoutTime, 100u);
  ASSERT_GT(expectedCounts.OutsideTimeRange, 10u);
  ASSERT_GT(expectedCounts.WithoutValues, 10u);
  // The long run (10:20:00.3): 197 points in the second log, then the
  // third log's count from 0 ns again, up to hundreds.
  ASSERT_NE(points.find(" 1410171600300000196\nm,source=e.kss "), std::string::npos);
  ASSERT_NE(points.find(" 1410171600300000300\n"), std::string::npos);
  ASSERT_NE(points.find("m,source=b\\,c\\ d.kss "), std::string::npos);

  for (const char* threads : {"1", "2", "4"}) {
    const ThreadsSetting setting(threads);
    StringSink tableOut;
    DataTableRecordSink lines(tableOut, CatalogueCaptions(), CatalogueUnits());
    HandTo(lines, records);
    lines.Finish();
    EXPECT_EQ(lines.Records(), records.size()) << threads;
    EXPECT_TRUE(tableOut.text == table) << threads << " threads: the table differs";

    StringSink pointsOut;
    LineProtocolRecordSink sink(pointsOut, "m", CatalogueCaptions(), "db");
    HandTo(sink, records);
    sink.Finish();
    EXPECT_TRUE(pointsOut.text == points) << threads << " threads: the points differ";
    EXPECT_EQ(sink.Counts().Points, expectedCounts.Points) << threads;
    EXPECT_EQ(sink.Counts().WithoutTime, expectedCounts.WithoutTime) << threads;
    EXPECT_EQ(sink.Counts().OutsideTimeRange, expectedCounts.OutsideTimeRange) << threads;
    EXPECT_EQ(sink.Counts().WithoutValues, expectedCounts.WithoutValues) << threads;
  }
}

// A sink that takes `room` bytes, then throws on every write.
struct Full : std::runtime_error {
  Full() : std::runtime_error("full") {}
};
class FullingSink : public ByteSink {
 public:
  explicit FullingSink(std::size_t room) : room_(room) {}
  void Write(const char* data, std::size_t size) override {
    if (size > room_) throw Full();
    room_ -= size;
    (void)data;
  }
  using ByteSink::Write;

 private:
  std::size_t room_;
};

TEST(TableRecordSinksTest, AFailingWriteEndsTheExportWithItsException) {
  const ThreadsSetting setting("4");
  const std::vector<HandedRecord> records = LongLoad();
  LineProtocolCounts counts;
  const std::size_t tableSize = TableOneByOne(records).size();
  const std::size_t pointsSize = PointsOneByOne(records, counts).size();
  // Full while the first records are formatted on this thread, while
  // workers format them, and with the last records.
  for (const double part : {0.05, 0.6, 0.999}) {
    {
      FullingSink out(static_cast<std::size_t>(tableSize * part));
      EXPECT_THROW(
          {
            DataTableRecordSink lines(out, CatalogueCaptions(), CatalogueUnits());
            HandTo(lines, records);
            lines.Finish();
          },
          Full)
          << part;
    }
    FullingSink out(static_cast<std::size_t>(pointsSize * part));
    EXPECT_THROW(
        {
          LineProtocolRecordSink points(out, "m", CatalogueCaptions(), "db");
          HandTo(points, records);
          points.Finish();
        },
        Full)
        << part;
  }
}

}  // namespace
}  // namespace orvilex
