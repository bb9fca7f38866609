// Live decoding of a KISS stream and its recording: records from the stream
// as a file would give them, one file per connection, local reception times,
// and the recording that gives the same records, time stamps, raw log and
// CSV table when it is opened afterwards.

#include "live/live_stream_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "decoding/field_catalogue.h"
#include "decoding/load_decoder.h"
#include "decoding/load_state.h"
#include "export/csv_table.h"
#include "live/kiss_recorder.h"
#include "support/kiss_log_writer.h"
#include "support/temp_path.h"

namespace orvilex {
namespace {

using testing::Ax25Frame;
using testing::ByteString;
using testing::KissLogWriter;

constexpr int kMarkerField = 47;  // the raw count itself: tells the frames apart
// 2026-12-22 08:00:00.000 UTC
constexpr std::int64_t kClockStart = 1797926400000;

std::vector<std::uint16_t> Marked(std::uint16_t marker) {
  std::vector<std::uint16_t> counts(80, 0);
  counts[kMarkerField] = marker;
  counts[3] = static_cast<std::uint16_t>(marker * 7);
  return counts;
}

ByteString Telemetry(std::uint16_t marker) {
  return KissLogWriter().Telemetry(Marked(marker)).Bytes();
}

ByteString Stamp(const std::string& text) { return KissLogWriter().TimeStampText(text).Bytes(); }

ByteString operator+(ByteString a, const ByteString& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Everything a load shows: records with their time stamps and numbers, the
// raw log and the CSV table.
struct Shown {
  std::vector<std::string> Records;
  std::string RawLog;
  std::string Csv;
};

Shown ShownOf(const LoadState& state) {
  Shown shown;
  for (int n = 1; n <= state.Store.Count(); ++n) {
    const TelemetryRecord r = state.Store.Record(n);
    shown.Records.push_back(r.Timestamp + " | " + std::to_string(r.StampValue1) + " " +
                            std::to_string(r.StampValue2) + " " + std::to_string(r.StampValue3) +
                            " | " + std::to_string(state.Store.Value(n, kMarkerField)));
  }
  shown.RawLog = state.RawLog.Text();
  shown.Csv = CsvTableText(CatalogueCaptions(), state.Store, ',');
  return shown;
}

class LiveStreamDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = testing::TempPath("live_recording.kss");
    std::remove(path_.c_str());
  }
  void TearDown() override { std::remove(path_.c_str()); }

  // A listening session: a fresh recorder on path_ and a decoder whose
  // clock moves on 1.5 s at every reading.
  struct Session {
    explicit Session(LoadState& state, const std::string& path, std::int64_t start = kClockStart)
        : now(start) {
      EXPECT_TRUE(recorder.Open(path).Ok());
      decoder = std::make_unique<LiveStreamDecoder>(state.Decoder, recorder, [this] {
        now += 1500;
        return now;
      });
    }
    void Connection(const ByteString& bytes) {
      decoder->BeginConnection();
      EXPECT_TRUE(decoder->Feed(bytes.data(), bytes.size()).Ok());
      decoder->EndConnection();
    }
    std::int64_t now;
    KissRecorder recorder;
    std::unique_ptr<LiveStreamDecoder> decoder;
  };

  Shown Reopened() {
    LoadState reopened;
    // A reader that decoded another log first: its time-stamp text is set.
    KissLogWriter earlier;
    earlier.TimeStampText("1999-01-01 00:00:00 UTC;9;9;9").Telemetry(Marked(999));
    const std::string other = testing::TempPath("earlier.kss");
    EXPECT_TRUE(earlier.WriteTo(other));
    DecodeLoad(reopened, {other});
    std::remove(other.c_str());
    reopened.ClearRecords();
    const LoadSummary summary = DecodeLoad(reopened, {path_});
    EXPECT_EQ(summary.InputsRead, 1u);
    return ShownOf(reopened);
  }

  std::string path_;
};

// Several connections, each with what a real server sends: stamps with and
// without numbers, binary stamps, frames of other stations, frames cut by
// the loss of the connection, escapes, garbage.
TEST_F(LiveStreamDecoderTest, RecordingReopenedGivesWhatWasShownLive) {
  LoadState live;
  {
    Session session(live, path_);
    const ByteString cut = Telemetry(3);
    Ax25Frame other;
    other.Source = "DL1ABC";
    other.Info = ByteString(40, 0xC0);  // escaped in the recording
    // 1: numbers set by the server's stamp; a frame without a stamp of its
    // own gets a local time and keeps the numbers; a frame cut by the loss.
    session.Connection(ByteString{'x', 0xDB, 'y'} + Stamp("2014-09-08 10:21:33.120 UTC;1.5;2;3") +
                       Telemetry(1) + Telemetry(2) + KissLogWriter().Ax25(other).Bytes() +
                       ByteString(cut.begin(), cut.end() - 40));
    // 2: starts with its numbers at 0; binary stamp; a stamp setting only
    // number 1; a stamp without "UTC" that empties the text.
    session.Connection(Telemetry(4) + KissLogWriter().BinaryTimeStamp(1410171693120).Bytes() +
                       Telemetry(5) + Stamp("2014-09-08 10:30:00 UTC;7") + Telemetry(6) +
                       Telemetry(7) + Stamp("no time") + Telemetry(8));
    // 3: only stray bytes and a lone stamp; 4: a frame again.
    session.Connection(ByteString(100, 0x55) + Stamp("2014-09-08 11:00:00 UTC;4;5;6"));
    session.Connection(Telemetry(9));
    EXPECT_EQ(session.decoder->Records(), 8u);
    EXPECT_TRUE(session.recorder.Close().Ok());
  }
  const Shown shown = ShownOf(live);
  const std::vector<std::string> expected = {
      "2014-09-08 10:21:33.120 UTC | 1.500000 2.000000 3.000000 | 1.000000",
      "2026-12-22 08:00:01.500 UTC | 1.500000 2.000000 3.000000 | 2.000000",
      "2026-12-22 08:00:04.500 UTC | 0.000000 0.000000 0.000000 | 4.000000",
      "2014-09-08 10:21:33.120 UTC | 0.000000 0.000000 0.000000 | 5.000000",
      "2014-09-08 10:30:00 UTC | 7.000000 0.000000 0.000000 | 6.000000",
      "2026-12-22 08:00:06.000 UTC | 7.000000 0.000000 0.000000 | 7.000000",
      " | 7.000000 0.000000 0.000000 | 8.000000",
      "2026-12-22 08:00:10.500 UTC | 0.000000 0.000000 0.000000 | 9.000000",
  };
  EXPECT_EQ(shown.Records, expected);

  const Shown reopened = Reopened();
  EXPECT_EQ(reopened.Records, shown.Records);
  EXPECT_EQ(reopened.RawLog, shown.RawLog);
  EXPECT_EQ(reopened.Csv, shown.Csv);
}

// A second session appended to a recording that left its reader with
// non-zero numbers: the new records still come out as shown live.
TEST_F(LiveStreamDecoderTest, AppendedSessionReopensLikeItsLiveRecords) {
  {
    LoadState first;
    Session session(first, path_);
    session.Connection(Stamp("2014-09-08 10:21:33 UTC;1;2;3") + Telemetry(1));
  }
  LoadState live;
  {
    Session session(live, path_, kClockStart + 3600000);
    EXPECT_FALSE(session.recorder.StartedEmpty());
    session.Connection(Telemetry(2) + Stamp("2014-09-08 12:00:00 UTC;;8") + Telemetry(3));
  }
  const Shown shown = ShownOf(live);
  ASSERT_EQ(shown.Records.size(), 2u);
  EXPECT_EQ(shown.Records[0],
            "2026-12-22 09:00:03.000 UTC | 0.000000 0.000000 0.000000 | 2.000000");
  EXPECT_EQ(shown.Records[1], "2014-09-08 12:00:00 UTC | 0.000000 8.000000 0.000000 | 3.000000");

  const Shown reopened = Reopened();
  ASSERT_EQ(reopened.Records.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(reopened.Records.begin() + 1, reopened.Records.end()),
            shown.Records);
  EXPECT_NE(reopened.RawLog.find(shown.RawLog), std::string::npos);
}

// A frame is taken the same wherever the stream was cut between reads.
TEST_F(LiveStreamDecoderTest, FramesSplitAtEveryBytePosition) {
  const ByteString stream = Stamp("2014-09-08 10:21:33.120 UTC;1;2;3") + Telemetry(1) +
                            KissLogWriter().Raw({0xC0, 'a', 0xDB, 0xDC, 0xDB, 0xDD, 0xC0}).Bytes() +
                            Telemetry(2);
  LoadState whole;
  Shown expected;
  {
    Session session(whole, "/dev/null");
    session.Connection(stream);
    expected = ShownOf(whole);
  }
  ASSERT_EQ(expected.Records.size(), 2u);
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    LoadState split;
    Session session(split, "/dev/null");
    session.decoder->BeginConnection();
    EXPECT_TRUE(session.decoder->Feed(stream.data(), cut).Ok());
    EXPECT_TRUE(session.decoder->Feed(stream.data() + cut, stream.size() - cut).Ok());
    session.decoder->EndConnection();
    ASSERT_EQ(ShownOf(split).Records, expected.Records) << "cut at " << cut;
    ASSERT_EQ(ShownOf(split).RawLog, expected.RawLog) << "cut at " << cut;
  }
}

// The rest of a frame that the next connection brings is never joined to
// the part that came before the loss.
TEST_F(LiveStreamDecoderTest, FrameCutByALostConnectionIsDropped) {
  const ByteString frame = Telemetry(1);
  for (std::size_t cut : {std::size_t{1}, std::size_t{20}, frame.size() / 2, frame.size() - 1}) {
    std::remove(path_.c_str());
    LoadState live;
    {
      Session session(live, path_);
      session.Connection(ByteString(frame.begin(), frame.begin() + static_cast<long>(cut)));
      session.Connection(ByteString(frame.begin() + static_cast<long>(cut), frame.end()) +
                         Telemetry(2));
    }
    const Shown shown = ShownOf(live);
    ASSERT_EQ(shown.Records.size(), 1u) << "cut at " << cut;
    EXPECT_NE(shown.Records[0].find("| 2.000000"), std::string::npos);
    EXPECT_EQ(Reopened().Records, shown.Records);
  }
}

TEST_F(LiveStreamDecoderTest, StopsAfterTheRecordThatTheCallerAskedFor) {
  LoadState live;
  Session session(live, path_);
  const ByteString stream = Telemetry(1) + Telemetry(2) + Telemetry(3);
  session.decoder->BeginConnection();
  EXPECT_TRUE(
      session.decoder
          ->Feed(stream.data(), stream.size(), [&] { return session.decoder->Records() < 2; })
          .Ok());
  EXPECT_EQ(live.Store.Count(), 2);
  session.recorder.Close();
  EXPECT_EQ(Reopened().Records.size(), 2u);
}

TEST_F(LiveStreamDecoderTest, FailedWriteIsReportedAndItsFrameNotShown) {
  LoadState live;
  KissRecorder recorder;
  ASSERT_TRUE(recorder.Open("/dev/full").Ok());
  LiveStreamDecoder decoder(live.Decoder, recorder);
  const ByteString stream = Telemetry(1) + Telemetry(2);
  decoder.BeginConnection();
  const Status status = decoder.Feed(stream.data(), stream.size());
  EXPECT_FALSE(status.Ok());
  EXPECT_NE(status.Error.find("/dev/full: No space left on device"), std::string::npos);
  EXPECT_EQ(live.Store.Count(), 0);
  EXPECT_EQ(live.RawLog.LineCount(), 0u);
}

// Random bytes (FENDs among them) cost at most one 512-byte frame at a time
// and decode as a file of the same bytes would, apart from local times.
TEST_F(LiveStreamDecoderTest, GarbageIsTakenFrameByFrameAndRecordedAsDecoded) {
  std::mt19937 random(12);
  ByteString garbage(1 << 20);
  for (auto& b : garbage) b = static_cast<std::uint8_t>(random());
  LoadState live;
  {
    Session session(live, path_);
    session.Connection(garbage + Telemetry(5));
  }
  const Shown shown = ShownOf(live);
  ASSERT_GE(shown.Records.size(), 1u);
  EXPECT_NE(shown.Records.back().find("| 5.000000"), std::string::npos);
  EXPECT_EQ(Reopened().RawLog, shown.RawLog);
}

}  // namespace
}  // namespace orvilex
