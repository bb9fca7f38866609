// The writers that format records as they are decoded give the same bytes
// as the exports made from a store, on one thread and on several.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoding/kiss_decoder.h"
#include "decoding/parallel_decoder.h"
#include "export/csv_record_sink.h"
#include "export/csv_table.h"
#include "export/raw_log_sink.h"
#include "export/record_picker.h"
#include "export/telemetry_listing.h"
#include "support/kiss_log_writer.h"

namespace orvilex {
namespace {

// Decodes one generated log of 2500 telemetry records straight into each streaming sink. The CSV
// and raw log sinks are compared with text built from a RecordStore filled by a plain DecodeBytes
// call, the picker with single records of that store. DecodeInto is the shared path, and its
// thread count must not change the result.
testing::ByteString SampleLog() {
  testing::KissLogWriter log;
  for (int k = 0; k < 2500; ++k) {
    // When k is a multiple of 279, a text and a binary stamp precede the same record, the text one
    // first.
    if (k % 9 == 0)
      log.TimeStampText("2014-09-08 10:21:33." + std::to_string(k % 1000) + " UTC;" +
                        std::to_string(k));
    if (k % 31 == 0) log.BinaryTimeStamp(1410171693120ULL + static_cast<std::uint64_t>(k));
    std::vector<std::uint16_t> counts(80);
    // The cast wraps modulo 65536: for k = 2499 and i = 79 the sum 172490 is stored as 41418.
    for (int i = 0; i < 80; ++i) counts[i] = static_cast<std::uint16_t>(k * 37 + i * 1013);
    log.Telemetry(counts);
  }
  return log.Bytes();
}

// Decodes bytes into sink on `threads` threads (small chunks, many cuts).
void DecodeInto(RecordSink& sink, const testing::ByteString& bytes, unsigned threads) {
  KissDecoder decoder(sink);
  decoder.BeginFile();
  ParallelDecoder parallel(decoder, threads, 2048);
  DecodeResult result;
  parallel.Feed(bytes.data(), bytes.size(), result, {});
  parallel.Flush(result, {});
  decoder.EndFile();
}

TEST(RecordWritersTest, SameBytesAsTheExportsOfAStore) {
  const testing::ByteString bytes = SampleLog();
  RecordStore store;
  RawFrameLog raw;
  KissDecoder(store, raw).DecodeBytes(bytes.data(), bytes.size());
  ASSERT_EQ(store.Count(), 2500);
  const std::string csv = CsvTableText(CatalogueCaptions(), store, ',');

  for (unsigned threads : {1u, 3u, 8u}) {
    StringSink csvOut;
    // CsvRecordSink adds record lines only, so the header must be in the output before decoding
    // starts for the text to match the whole table.
    WriteCsvHeader(csvOut, CatalogueCaptions());
    CsvRecordSink csvLines(csvOut, ',');
    DecodeInto(csvLines, bytes, threads);
    EXPECT_EQ(csvLines.Records(), 2500u) << threads;
    EXPECT_EQ(csvOut.text, csv) << threads;

    StringSink rawOut;
    RawLogSink rawLines(rawOut);
    DecodeInto(rawLines, bytes, threads);
    EXPECT_EQ(rawOut.text, raw.Text()) << threads;

    // Record numbers start at 1: the first, one in the middle and the last.
    for (long n : {1L, 1234L, 2500L}) {
      RecordPicker picker(n);
      DecodeInto(picker, bytes, threads);
      EXPECT_EQ(picker.Records(), 2500u);
      ASSERT_NE(picker.Values(), nullptr) << n;
      EXPECT_EQ(TelemetryListingText(ListingFieldsOfValues(picker.Values(), ',')),
                TelemetryListingText(ListingFieldsOfRecord(store, static_cast<int>(n), ',')))
          << n;
    }
  }
}

TEST(RecordWritersTest, APickerPastTheEndHasNoRecord) {
  const testing::ByteString bytes = SampleLog();
  // Numbers outside 1 to 2500 pick nothing, yet the picker still counts the records it is handed.
  for (long n : {0L, -1L, 2501L}) {
    RecordPicker picker(n);
    DecodeInto(picker, bytes, 2);
    EXPECT_EQ(picker.Records(), 2500u);
    EXPECT_EQ(picker.Values(), nullptr) << n;
  }
  // An empty listing for no values, as the window shows no record.
  const ListingFields fields = ListingFieldsOfValues(nullptr, '.');
  EXPECT_EQ(fields[0].ValueText, "");
  EXPECT_EQ(fields[0].Caption, FieldCatalogue::Field(0).Caption);
}

}  // namespace
}  // namespace orvilex
