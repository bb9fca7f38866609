// The parallel decoder must give exactly what the one-threaded decoder
// gives: the same records with the same time stamps and numbers, the same
// raw log, the same counts and the same time-stamp state afterwards,
// wherever the chunks and windows happen to be cut.

#include "decoding/parallel_decoder.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoding/kiss_decoder.h"
#include "decoding/raw_frame_log.h"
#include "decoding/record_store.h"
#include "decoding/value_text.h"
#include "support/kiss_log_writer.h"
#include "support/temp_path.h"

namespace orvilex {
namespace {

using testing::ByteString;
using testing::KissLogWriter;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Decoded {
  RecordStore store;
  RawFrameLog raw;
  DecodeResult result;
  TimeStampState after;
};

// Decodes the files one after another, as a load does, the first one after
// a time stamp of an earlier load.
void DecodeFiles(const std::vector<ByteString>& files, unsigned threads, std::size_t chunkBytes,
                 std::size_t feedBytes, Decoded& out) {
  KissDecoder decoder(out.store, out.raw);
  TimeStampState earlier;
  earlier.Text = "earlier load UTC";
  decoder.SetTimeStamp(earlier);
  for (const ByteString& bytes : files) {
    decoder.BeginFile();
    DecodeResult result;
    if (threads == 0) {
      for (std::size_t at = 0; at < bytes.size(); at += feedBytes) {
        decoder.Feed(bytes.data() + at, std::min(feedBytes, bytes.size() - at), result, {});
      }
    } else {
      ParallelDecoder parallel(decoder, threads, chunkBytes);
      for (std::size_t at = 0; at < bytes.size(); at += feedBytes) {
        parallel.Feed(bytes.data() + at, std::min(feedBytes, bytes.size() - at), result, {});
      }
      parallel.Flush(result, {});
    }
    decoder.EndFile();
    out.result.Bytes += result.Bytes;
    out.result.Frames += result.Frames;
    out.result.TimeStamps += result.TimeStamps;
    out.result.Records += result.Records;
  }
  out.after = decoder.TimeStamp();
}

void ExpectSame(const Decoded& expected, const Decoded& actual, const std::string& what) {
  ASSERT_EQ(actual.store.Count(), expected.store.Count()) << what;
  for (int n = 1; n <= expected.store.Count(); ++n) {
    ASSERT_EQ(actual.store.Timestamp(n), expected.store.Timestamp(n)) << what << " record " << n;
    for (int k = 1; k <= 3; ++k) {
      ASSERT_TRUE(SameBits(actual.store.StampValue(n, k), expected.store.StampValue(n, k)))
          << what << " record " << n << " number " << k;
    }
    for (int i = 0; i < kFieldCount; ++i) {
      ASSERT_TRUE(SameBits(actual.store.Value(n, i), expected.store.Value(n, i)))
          << what << " record " << n << " field " << i;
    }
  }
  ASSERT_EQ(actual.raw.Text(), expected.raw.Text()) << what;
  EXPECT_EQ(actual.result.Bytes, expected.result.Bytes) << what;
  EXPECT_EQ(actual.result.Frames, expected.result.Frames) << what;
  EXPECT_EQ(actual.result.TimeStamps, expected.result.TimeStamps) << what;
  EXPECT_EQ(actual.result.Records, expected.result.Records) << what;
  EXPECT_EQ(actual.after.Text, expected.after.Text) << what;
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(SameBits(actual.after.Numbers[k], expected.after.Numbers[k])) << what;
  }
}

std::vector<std::uint16_t> Counts(int marker) {
  std::vector<std::uint16_t> counts(80);
  for (int i = 0; i < 80; ++i) counts[i] = static_cast<std::uint16_t>(marker * 131 + i * 7);
  counts[55] = 0xC0DB;  // stuffed bytes in every frame
  return counts;
}

// A log that mixes everything the decoder tells apart: text time stamps
// with one to four parts, binary and empty ones, frames of other stations,
// short and long frames, shared FENDs, stray bytes and broken escapes.
ByteString MixedLog(std::uint32_t seed, int frames) {
  std::mt19937 random(seed);
  KissLogWriter log;
  log.Raw({0x01, 0x02});  // stray bytes before the first FEND
  for (int k = 0; k < frames; ++k) {
    log.ShareFends(random() % 3 == 0);
    switch (random() % 12) {
      case 0:
        log.TimeStampText("2014-09-08 10:21:" + std::to_string(k % 60) + " UTC;" +
                          std::to_string(k) + ";2.5;-" + std::to_string(k));
        break;
      case 1: log.TimeStampText("P UTC;" + std::to_string(k)); break;
      case 2: log.TimeStampText("Q UTC;;" + std::to_string(k) + ";1;9"); break;
      case 3: log.BinaryTimeStamp(1410171693120ULL + static_cast<std::uint64_t>(k)); break;
      case 4: log.TimeStampText("no time here"); break;
      case 5: log.TelemetryFrom("ZS6KTS", 2, Counts(k)); break;
      case 6: {
        testing::Ax25Frame frame;
        frame.Info = ByteString(random() % 400, static_cast<std::uint8_t>(k));
        log.Ax25(frame);  // short or long frames of the satellite
        break;
      }
      case 7: log.Raw({0xDB, 0x41, 0xDB, 0xDB, 0xDC}); break;  // escapes outside any rule
      default: log.Telemetry(Counts(k)); break;
    }
  }
  log.OpenFrame(KissLogWriter::Ax25Content(testing::Ax25Frame{}));  // cut off at the end
  return log.Bytes();
}

TEST(ParallelDecoderTest, SameAsOneThreadWhereverTheCutsFall) {
  const std::vector<ByteString> files = {MixedLog(1, 400), MixedLog(2, 300), ByteString(),
                                         MixedLog(3, 500)};
  Decoded expected;
  DecodeFiles(files, 0, 0, 4096, expected);
  ASSERT_GT(expected.store.Count(), 300);
  struct Cut {
    unsigned threads;
    std::size_t chunkBytes;
    std::size_t feedBytes;
  };
  const Cut cuts[] = {{2, 64, 1},           {3, 100, 7},     {4, 333, 4096}, {8, 1000, 65536},
                      {2, 200000, 1 << 20}, {5, 64, 100000}, {16, 128, 333}};
  for (const Cut& cut : cuts) {
    Decoded actual;
    DecodeFiles(files, cut.threads, cut.chunkBytes, cut.feedBytes, actual);
    ExpectSame(expected, actual,
               "threads " + std::to_string(cut.threads) + " chunk " +
                   std::to_string(cut.chunkBytes) + " feed " + std::to_string(cut.feedBytes));
  }
}

TEST(ParallelDecoderTest, SameAsOneThreadOnRandomBytes) {
  // Bytes drawn mostly from the KISS specials, so that frames, escapes and
  // chunk cuts meet in every combination.
  const std::uint8_t alphabet[] = {0xC0, 0xC0, 0xDB, 0xDC, 0xDD, 0x09, 0x00, 0x41, 0xB4};
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    ByteString bytes;
    // A real log inside, so that records come out too.
    const ByteString log = MixedLog(seed, 30);
    for (int k = 0; k < 3000; ++k) {
      if (random() % 500 == 0) bytes.insert(bytes.end(), log.begin(), log.end());
      bytes.push_back(alphabet[random() % sizeof alphabet]);
    }
    Decoded expected;
    DecodeFiles({bytes}, 0, 0, 1 << 20, expected);
    Decoded actual;
    DecodeFiles({bytes}, 1 + seed % 7, 64 + seed * 13, 1 + seed * 97, actual);
    ExpectSame(expected, actual, "seed " + std::to_string(seed));
  }
}

// Formats the "0.00" texts of every record, as the CSV table does.
class ValuesTextSink : public RecordSink {
 public:
  explicit ValuesTextSink(bool parallelFormat) : parallelFormat_(parallelFormat) {}
  void TakeRecord(const TimeStampState&, const std::uint8_t*, std::size_t,
                  const double* values) override {
    FormatValues(values, text);
    ++records;
  }
  bool FormatsValuesOnly() const override { return parallelFormat_; }
  void FormatValues(const double* values, std::string& out) const override {
    char buffer[kMaxNumberTextLength + 1];
    for (int i = 0; i < kFieldCount; ++i) {
      out.append(buffer, FormatNumberTo(values[i], '.', buffer));
      out += ';';
    }
    out += "\r\n";
  }
  void TakeFormatted(const std::string& formatted, std::size_t count) override {
    text += formatted;
    records += count;
  }
  std::string text;
  std::size_t records = 0;

 private:
  bool parallelFormat_;
};

TEST(ParallelDecoderTest, RecordsFormattedOnTheWorkersComeInOrder) {
  const ByteString log = MixedLog(7, 3000);
  ValuesTextSink sequential(false);
  {
    KissDecoder decoder(sequential);
    decoder.DecodeBytes(log.data(), log.size());
  }
  ValuesTextSink parallel(true);
  {
    KissDecoder decoder(parallel);
    decoder.BeginFile();
    ParallelDecoder workers(decoder, 6, 4096);
    DecodeResult result;
    workers.Feed(log.data(), log.size(), result, {});
    workers.Flush(result, {});
    decoder.EndFile();
    EXPECT_EQ(result.Records, sequential.records);
  }
  ASSERT_GT(sequential.records, 1000u);
  EXPECT_EQ(parallel.records, sequential.records);
  EXPECT_EQ(parallel.text, sequential.text);
}

TEST(ParallelDecoderTest, ALargeFileThroughDecodeKissLog) {
  KissLogWriter log;
  for (int k = 0; k < 45000; ++k) {
    if (k % 5 == 0) log.TimeStampText("T" + std::to_string(k) + " UTC;" + std::to_string(k));
    log.Telemetry(Counts(k));
  }
  const std::string path = testing::TempPath("parallel_large.kss");
  ASSERT_TRUE(log.WriteTo(path));
  ASSERT_GT(log.Size(), std::size_t(8) << 20);  // large enough to be decoded in parallel

  Decoded expected;
  KissDecoder one(expected.store, expected.raw);
  const DecodeResult a = one.DecodeKissLog(path);
  Decoded actual;
  KissDecoder many(actual.store, actual.raw);
  many.SetThreads(4);
  int callbacks = 0;
  const DecodeResult b = many.DecodeKissLog(path, [&] { return ++callbacks > 0; });
  EXPECT_GT(callbacks, 1);
  expected.result = a;
  actual.result = b;
  expected.after = one.TimeStamp();
  actual.after = many.TimeStamp();
  ExpectSame(expected, actual, "DecodeKissLog");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace orvilex
