// The data table and line protocol written record by record as the decoder
// delivers them (on one thread and on several) give the same bytes as the
// writers over a store; the line protocol takes each log's name as it comes.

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

}  // namespace
}  // namespace orvilex
