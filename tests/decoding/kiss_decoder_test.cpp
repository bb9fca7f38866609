// Decoding KISS logs: framing, byte stuffing, frame kinds, time stamps, the
// raw frame log, and reading files.

#include "decoding/kiss_decoder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "decoding/frame_buffer.h"
#include "decoding/raw_frame_log.h"
#include "decoding/record_store.h"
#include "support/kiss_log_writer.h"
#include "support/temp_path.h"

namespace orvilex {
namespace {

using testing::Ax25Frame;
using testing::ByteString;
using testing::KissLogWriter;
using testing::TelemetryExtras;

// Field 47 ("No-Data") is the raw count itself, so it marks which frame a
// record came from.
constexpr int kMarkerField = 47;

std::vector<std::uint16_t> Marked(std::uint16_t marker) {
  std::vector<std::uint16_t> counts(80, 0);
  counts[kMarkerField] = marker;
  return counts;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The content (command byte .. end of info) of a telemetry frame of ZU1VOD-1.
ByteString TelemetryContent(std::uint16_t marker) {
  Ax25Frame ax;
  ax.Info = KissLogWriter::TelemetryPayload(Marked(marker));
  return KissLogWriter::Ax25Content(ax);
}

class KissDecoderTest : public ::testing::Test {
 protected:
  DecodeResult Decode(const KissLogWriter& log) {
    return decoder_.DecodeBytes(log.Bytes().data(), log.Size());
  }
  DecodeResult DecodeFile(const KissLogWriter& log, const std::string& name) {
    const std::string path = testing::TempPath(name);
    EXPECT_TRUE(log.WriteTo(path));
    paths_.push_back(path);
    return decoder_.DecodeKissLog(path);
  }
  void TearDown() override {
    for (const std::string& p : paths_) std::remove(p.c_str());
  }
  std::vector<double> Markers() const {
    std::vector<double> m;
    for (int n = 1; n <= store_.Count(); ++n) m.push_back(store_.Value(n, kMarkerField));
    return m;
  }

  RecordStore store_;
  RawFrameLog raw_;
  KissDecoder decoder_{store_, raw_};
  std::vector<std::string> paths_;
};

// ---------------------------------------------------------------- framing

TEST_F(KissDecoderTest, FramesInTheirOwnPairsOfFends) {
  KissLogWriter log;
  log.Telemetry(Marked(1)).Telemetry(Marked(2)).Telemetry(Marked(3));
  const DecodeResult r = Decode(log);
  EXPECT_EQ(Markers(), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(r.Records, 3u);
  EXPECT_EQ(raw_.LineCount(), 3u);
}

TEST_F(KissDecoderTest, FramesThatShareAFendAreAllKept) {
  KissLogWriter log;
  log.ShareFends(true).Telemetry(Marked(1)).Telemetry(Marked(2)).TimeStampText("T UTC").Telemetry(
      Marked(3));
  Decode(log);
  EXPECT_EQ(Markers(), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(store_.Timestamp(3), "T UTC");
}

TEST_F(KissDecoderTest, StrayBytesBeforeTheFirstFendAreSkipped) {
  KissLogWriter log;
  // Even an escape pair and a ZU1VOD-looking run before the first FEND.
  log.Raw({'x', 'y', 0xDB, 0xDC, 0xDB});
  log.Raw(TelemetryContent(9));
  log.Telemetry(Marked(1));
  Decode(log);
  EXPECT_EQ(Markers(), (std::vector<double>{1}));
}

TEST_F(KissDecoderTest, BytesBetweenFramesMakeAShortFrameThatIsIgnored) {
  KissLogWriter log;
  log.Telemetry(Marked(1)).Raw({0x11, 0x22, 0x33}).Telemetry(Marked(2));
  Decode(log);
  EXPECT_EQ(Markers(), (std::vector<double>{1, 2}));
}

TEST_F(KissDecoderTest, EmptyFramesAreIgnoredAndNeverRepeatAFrame) {
  KissLogWriter log;
  log.Raw({0xC0, 0xC0, 0xC0}).Telemetry(Marked(1)).Raw({0xC0, 0xC0, 0xC0, 0xC0});
  log.Telemetry(Marked(2)).Fend().Fend();
  Decode(log);
  EXPECT_EQ(Markers(), (std::vector<double>{1, 2}));
  EXPECT_EQ(raw_.LineCount(), 2u);
}

TEST_F(KissDecoderTest, FrameCutOffByTheEndIsDropped) {
  KissLogWriter log;
  log.Telemetry(Marked(1)).OpenFrame(TelemetryContent(2));
  Decode(log);
  EXPECT_EQ(Markers(), (std::vector<double>{1}));

  // The closing FEND as the very last byte still closes the frame.
  KissLogWriter last;
  last.OpenFrame(TelemetryContent(3)).Fend();
  DecodeFile(last, "decoder_last_byte.kss");
  EXPECT_EQ(Markers(), (std::vector<double>{1, 3}));
}

TEST_F(KissDecoderTest, InputWithoutUsableFramesGivesNothing) {
  const std::vector<ByteString> inputs = {
      {},           ByteString(1000, 0xC0), ByteString(1000, 0xDB), ByteString(1000, 0x55),
      {0xC0, 0xDB}, {0xC0, 0xDB, 0xC0},     {0xDB, 0xDC},
  };
  for (const ByteString& input : inputs) {
    KissLogWriter log;
    log.Raw(input);
    Decode(log);
    EXPECT_EQ(store_.Count(), 0) << input.size();
    EXPECT_EQ(raw_.LineCount(), 0u);
  }
}

TEST_F(KissDecoderTest, RandomBytesNeverCrash) {
  std::uint32_t state = 12345;
  KissLogWriter log;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1664525u + 1013904223u;
    const std::uint8_t choice = static_cast<std::uint8_t>(state >> 24);
    // Plenty of FEND and FESC among the bytes.
    log.Raw({choice < 16 ? std::uint8_t{0xC0} : choice < 32 ? std::uint8_t{0xDB} : choice});
  }
  log.Telemetry(Marked(77));
  Decode(log);
  ASSERT_GE(store_.Count(), 1);
  EXPECT_EQ(store_.Value(store_.Count(), kMarkerField), 77.0);
}

// ---------------------------------------------------------------- escapes

TEST_F(KissDecoderTest, EscapePairsStandForFendAndFesc) {
  // Counts C0DB and DBC0 need escaping in the log; DC and DD appear unescaped.
  std::vector<std::uint16_t> counts = Marked(5);
  counts[0] = 0xC0DB;
  counts[1] = 0xDBC0;
  counts[2] = 0xDCDD;
  KissLogWriter log;
  log.Telemetry(counts);
  Decode(log);
  ASSERT_EQ(store_.Count(), 1);
  EXPECT_EQ(raw_.Line(0).substr(0, 14), ": C0 DB DB C0 ");
  EXPECT_EQ(raw_.Line(0).substr(14, 6), "DC DD ");
  EXPECT_EQ(store_.Value(1, kMarkerField), 5.0);
}

TEST_F(KissDecoderTest, FescBeforeAnyOtherByteIsDropped) {
  ByteString content = TelemetryContent(6);
  // The payload starts at content index 17; its first bytes are written by
  // hand: "DB 41" then a plain "DC" (the escape is over), "DB DB DC" and
  // "DB DB DD" (a second FESC starts a new escape), "DB 09".
  ByteString header(content.begin(), content.begin() + 17);
  KissLogWriter log;
  log.Fend().Raw(KissLogWriter::Escape(header));
  log.Raw({0xDB, 0x41, 0xDC, 0xDB, 0xDB, 0xDC, 0xDB, 0xDB, 0xDD, 0xDB, 0x09});
  // The rest of the payload: 169 - 5 bytes, with the marker at payload 94..95.
  ByteString rest(content.begin() + 17 + 5, content.end());
  log.Raw(KissLogWriter::Escape(rest)).Fend();
  Decode(log);
  ASSERT_EQ(store_.Count(), 1);
  EXPECT_EQ(raw_.Line(0).substr(0, 17), ": 41 DC C0 DB 09 ");
  EXPECT_EQ(store_.Value(1, kMarkerField), 6.0);
}

TEST_F(KissDecoderTest, FescBeforeFendStillClosesTheFrame) {
  ByteString content = TelemetryContent(7);
  KissLogWriter log;
  log.Fend().Raw(KissLogWriter::Escape(content)).Raw({0xDB, 0xC0});
  // The next frame starts with TFEND: it is a data byte, not an escape.
  log.Raw({0xDC}).Raw(KissLogWriter::Escape(ByteString(content.begin() + 1, content.end())));
  log.Fend();
  Decode(log);
  EXPECT_EQ(Markers(), (std::vector<double>{7, 7}));
}

// ---------------------------------------------------------------- frame kinds

TEST_F(KissDecoderTest, TelemetryNeedsTheWholePayload) {
  ByteString full = TelemetryContent(1);  // 186 bytes: positions 1..186
  ASSERT_EQ(full.size(), 186u);
  ByteString shortByOne(full.begin(), full.end() - 1);
  ByteString headerOnly(full.begin(), full.begin() + 17);
  ByteString longer = full;
  longer.insert(longer.end(), {0xAA, 0xBB});

  KissLogWriter log;
  log.Frame(full).Frame(shortByOne).Frame(headerOnly).Frame({0x00}).Frame(longer);
  Decode(log);
  EXPECT_EQ(Markers(), (std::vector<double>{1, 1}));
  ASSERT_EQ(raw_.LineCount(), 2u);
  // The longer frame's line shows its two extra bytes.
  const std::string line = raw_.Line(1);
  EXPECT_EQ(line.size(), 2 + 171 * 3 + 2u);
  EXPECT_EQ(line.substr(line.size() - 8), "AA BB \r\n");
}

TEST_F(KissDecoderTest, ShortFramesAreNeverFilledFromAnEarlierFrame) {
  // A full frame of ZU1VOD leaves its bytes behind; a later short frame from
  // nowhere must not be taken for it.
  KissLogWriter log;
  log.Telemetry(Marked(1)).Frame({0x00}).Frame({0x00, 0x86, 0xA2}).Frame(ByteString(100, 0x00));
  Decode(log);
  EXPECT_EQ(Markers(), (std::vector<double>{1}));
  EXPECT_EQ(raw_.LineCount(), 1u);
}

TEST_F(KissDecoderTest, SourceMustContainZu1vod) {
  struct Case {
    const char* source;
    int ssid;
    bool kept;
  };
  const Case cases[] = {{"ZU1VOD", 0, true},  {"ZU1VOD", 1, true},  {"ZU1VOD", 15, true},
                        {"zu1vod", 1, false}, {"ZU1VOE", 1, false}, {"ZU1VO", 1, false},
                        {"ZS6KTS", 9, false}};
  std::uint16_t marker = 0;
  std::vector<double> expected;
  KissLogWriter log;
  for (const Case& c : cases) {
    log.TelemetryFrom(c.source, c.ssid, Marked(++marker));
    if (c.kept) expected.push_back(marker);
  }
  // ZU1VOD as the destination does not count.
  Ax25Frame toSatellite;
  toSatellite.Destination = "ZU1VOD";
  toSatellite.Source = "ZS1JEN";
  toSatellite.Info = KissLogWriter::TelemetryPayload(Marked(++marker));
  log.Ax25(toSatellite);
  // A KISS command byte other than 9 (data on another port) is still telemetry.
  Ax25Frame port1;
  port1.Command = 0x10;
  port1.Info = KissLogWriter::TelemetryPayload(Marked(++marker));
  log.Ax25(port1);
  expected.push_back(marker);
  Decode(log);
  EXPECT_EQ(Markers(), expected);
}

TEST_F(KissDecoderTest, CommandNineIsAlwaysATimeStamp) {
  Ax25Frame ax;
  ax.Command = 9;
  ax.Info = KissLogWriter::TelemetryPayload(Marked(1));
  KissLogWriter log;
  log.TimeStampText("A UTC").Ax25(ax).Telemetry(Marked(2));
  const DecodeResult r = Decode(log);
  EXPECT_EQ(Markers(), (std::vector<double>{2}));
  EXPECT_EQ(r.TimeStamps, 2u);
  // Its text has no "UTC": the time stamp is emptied.
  EXPECT_EQ(store_.Timestamp(1), "");
}

TEST_F(KissDecoderTest, OverlongFramesKeepTheirFirst512Positions) {
  for (std::size_t infoSize : {600u, 100000u}) {
    store_.Clear();
    raw_.Clear();
    Ax25Frame ax;
    ax.Info = ByteString(infoSize, 0x11);
    KissLogWriter log;
    log.TimeStampText("X UTC").Ax25(ax).Telemetry(Marked(4));
    Decode(log);
    ASSERT_EQ(store_.Count(), 2) << infoSize;
    // Positions 18..512 of the frame: 495 bytes.
    EXPECT_EQ(raw_.Line(0), "X UTC: " + Repeat("11 ", 495) + "\r\n");
    EXPECT_EQ(store_.Value(1, kMarkerField), 4369.0);  // 0x1111
    EXPECT_EQ(store_.Value(2, kMarkerField), 4.0);
  }
}

// ---------------------------------------------------------------- time stamps

TEST_F(KissDecoderTest, TimeStampTextAndNumbers) {
  KissLogWriter log;
  log.TimeStampText("2014-09-08 10:21:33.120 UTC;437.515150;-8.4;12").Telemetry(Marked(1));
  // Fewer parts leave the missing numbers as they are.
  log.TimeStampText("2014-09-08 10:21:43.120 UTC;2.5").Telemetry(Marked(2));
  // A part that does not start with a number gives 0; trailing text is ignored.
  log.TimeStampText("B UTC;abc;7.25xyz;;ignored").Telemetry(Marked(3));
  // "UTC" anywhere in the text: part 0 is still the time stamp.
  log.TimeStampText("C;1;2;3 UTC").Telemetry(Marked(4));
  // Without "UTC" the text is emptied and the numbers stay.
  log.TimeStampText("2014-09-08 10:22:00;9;9;9").Telemetry(Marked(5));
  // A command-9 frame with no text at all.
  log.Frame({0x09}).Telemetry(Marked(6));
  Decode(log);
  ASSERT_EQ(store_.Count(), 6);
  struct Expected {
    const char* text;
    double v1, v2, v3;
  };
  const Expected expected[] = {
      {"2014-09-08 10:21:33.120 UTC", 437.51515, -8.4, 12},
      {"2014-09-08 10:21:43.120 UTC", 2.5, -8.4, 12},
      {"B UTC", 0, 7.25, 0},
      {"C", 1, 2, 3},
      {"", 1, 2, 3},
      {"", 1, 2, 3},
  };
  for (int n = 1; n <= 6; ++n) {
    const TelemetryRecord r = store_.Record(n);
    EXPECT_EQ(r.Timestamp, expected[n - 1].text) << n;
    EXPECT_EQ(r.StampValue1, expected[n - 1].v1) << n;
    EXPECT_EQ(r.StampValue2, expected[n - 1].v2) << n;
    EXPECT_EQ(r.StampValue3, expected[n - 1].v3) << n;
    EXPECT_EQ(r.Values[kMarkerField], n);
  }
  EXPECT_EQ(decoder_.CurrentTimestamp(), "");
  EXPECT_EQ(decoder_.StampNumber(1), 1.0);
}

TEST_F(KissDecoderTest, TextLastsTheRunNumbersStartAfreshPerFile) {
  KissLogWriter first;
  first.TimeStampText("2014-09-08 10:21:33.120 UTC;1.5;2.5;3.5").Telemetry(Marked(1));
  KissLogWriter second;
  second.Telemetry(Marked(2));
  DecodeFile(first, "decoder_first.kss");
  DecodeFile(second, "decoder_second.kss");
  ASSERT_EQ(store_.Count(), 2);
  const TelemetryRecord r = store_.Record(2);
  EXPECT_EQ(r.Timestamp, "2014-09-08 10:21:33.120 UTC");
  EXPECT_EQ(r.StampValue1, 0.0);
  EXPECT_EQ(r.StampValue2, 0.0);
  EXPECT_EQ(r.StampValue3, 0.0);
  EXPECT_EQ(raw_.Line(1).substr(0, 29), "2014-09-08 10:21:33.120 UTC: ");

  // The same holds between in-memory decodes.
  Decode(second);
  EXPECT_EQ(store_.Timestamp(3), "2014-09-08 10:21:33.120 UTC");
}

TEST_F(KissDecoderTest, BinaryTimeStamps) {
  KissLogWriter log;
  log.TimeStampText("A UTC;1;2;3").Telemetry(Marked(1));
  log.BinaryTimeStamp(1410171693120ULL).Telemetry(Marked(2));
  // Bytes 00 00 01 48 54 B4 C0 DB: escaped in the log, 8 bytes after unescaping.
  log.BinaryTimeStamp(1410170405083ULL).Telemetry(Marked(3));
  log.BinaryTimeStamp(0).Telemetry(Marked(4));
  log.BinaryTimeStamp(253402300799999ULL).Telemetry(Marked(5));
  // 7 or 9 bytes without "UTC" are no binary time stamp: the text is emptied.
  log.Frame({0x09, 0, 0, 1, 0x48, 0x54, 0xC8, 0x68}).Telemetry(Marked(6));
  log.BinaryTimeStamp(1410171693120ULL).Frame({0x09, 0, 0, 0, 1, 0x48, 0x54, 0xC8, 0x68, 0x40});
  log.Telemetry(Marked(7));
  // 8 bytes that contain "UTC" are a text time stamp.
  log.TimeStampText("xxUTCyy;").Telemetry(Marked(8));
  Decode(log);
  ASSERT_EQ(store_.Count(), 8);
  const char* const expected[] = {
      "A UTC",
      "2014-09-08 10:21:33.120 UTC",
      "2014-09-08 10:00:05.083 UTC",
      "1970-01-01 00:00:00.000 UTC",
      "9999-12-31 23:59:59.999 UTC",
      "",
      "",
      "xxUTCyy",
  };
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(store_.Timestamp(n), expected[n - 1]) << n;
  // Binary time stamps leave the three numbers alone.
  for (int n = 2; n <= 5; ++n) {
    EXPECT_EQ(store_.StampValue(n, 1), 1.0);
    EXPECT_EQ(store_.StampValue(n, 2), 2.0);
    EXPECT_EQ(store_.StampValue(n, 3), 3.0);
  }
}

// ---------------------------------------------------------------- raw frame log

TEST_F(KissDecoderTest, RawLogLineFormat) {
  std::vector<std::uint16_t> counts(80, 0);
  counts[0] = 0x0AFF;
  counts[79] = 0x1234;
  TelemetryExtras extras;
  extras.Status = {0x01, 0xFE, 0x00, 0x80, 0x7F};
  extras.SatelliteTime = 501;
  KissLogWriter log;
  log.TimeStampText("2014-09-08 10:21:33.120 UTC;1").Telemetry(counts, extras);
  log.Telemetry(Marked(0x00AB));
  Decode(log);
  ASSERT_EQ(raw_.LineCount(), 2u);
  const std::string first = "2014-09-08 10:21:33.120 UTC: 0A FF " + Repeat("00 ", 156) +
                            "12 34 01 FE 00 80 7F 00 00 01 F5 \r\n";
  const std::string second =
      "2014-09-08 10:21:33.120 UTC: " + Repeat("00 ", 94) + "00 AB " + Repeat("00 ", 73) + "\r\n";
  EXPECT_EQ(raw_.Line(0), first);
  EXPECT_EQ(raw_.Line(1), second);
  EXPECT_EQ(raw_.Text(), first + second);
  EXPECT_EQ(raw_.Line(2), "");
}

// ---------------------------------------------------------------- addresses

TEST(DecodeCallsignTest, ShiftedCharactersAndSsid) {
  struct Case {
    ByteString bytes;  // placed at positions 9..15
    const char* text;
  };
  const Case cases[] = {
      {{0xB4, 0xAA, 0x62, 0xAC, 0x9E, 0x88, 0x62}, "ZU1VOD-1"},
      {{0xB4, 0xAA, 0x62, 0xAC, 0x9E, 0x88, 0x63}, "ZU1VOD-1"},
      {{0xB4, 0xAA, 0x62, 0xAC, 0x9E, 0x88, 0x60}, "ZU1VOD"},
      {{0xB4, 0xAA, 0x62, 0xAC, 0x9E, 0x88, 0x7E}, "ZU1VOD-15"},
      {{0xB4, 0xAA, 0x62, 0xAC, 0x9E, 0x88, 0xE1}, "ZU1VOD"},     // only bits 1..4
      {{0xB5, 0xAB, 0x63, 0xAD, 0x9F, 0x89, 0x74}, "ZU1VOD-10"},  // bit 0 dropped
      {{0x86, 0xA2, 0x40, 0x40, 0x40, 0x40, 0x60}, "CQ"},
      {{0x40, 0x40, 0x86, 0xA2, 0x40, 0x40, 0x64}, "CQ-2"},
      {{0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x60}, ""},
  };
  for (const Case& c : cases) {
    ByteString content(8, 0x00);
    content.insert(content.end(), c.bytes.begin(), c.bytes.end());
    FrameBuffer frame;
    frame.Assign(content.data(), static_cast<int>(content.size()));
    EXPECT_EQ(DecodeCallsign(frame, 9), c.text);
  }
  // Through the writer's address encoding.
  ByteString content(8, 0x00);
  const ByteString address = KissLogWriter::EncodeAddress("ZS6KTS", 9, true);
  content.insert(content.end(), address.begin(), address.end());
  FrameBuffer frame;
  frame.Assign(content.data(), static_cast<int>(content.size()));
  EXPECT_EQ(DecodeCallsign(frame, 9), "ZS6KTS-9");
}

TEST(ByteToHex2Test, TwoUpperCaseDigits) {
  EXPECT_EQ(ByteToHex2(0), "00");
  EXPECT_EQ(ByteToHex2(10), "0A");
  EXPECT_EQ(ByteToHex2(15), "0F");
  EXPECT_EQ(ByteToHex2(16), "10");
  EXPECT_EQ(ByteToHex2(171), "AB");
  EXPECT_EQ(ByteToHex2(192), "C0");
  EXPECT_EQ(ByteToHex2(255), "FF");
}

// ---------------------------------------------------------------- the callback

TEST_F(KissDecoderTest, CallbackRunsAfterEveryFrame) {
  KissLogWriter log;
  log.Telemetry(Marked(1)).Telemetry(Marked(2)).Telemetry(Marked(3));
  std::vector<int> countsSeen;
  decoder_.DecodeBytes(log.Bytes().data(), log.Size(), [&] {
    const int count = store_.Count();
    if (count > 0 && (countsSeen.empty() || countsSeen.back() != count))
      countsSeen.push_back(count);
    return true;
  });
  EXPECT_EQ(countsSeen, (std::vector<int>{1, 2, 3}));
}

TEST_F(KissDecoderTest, CallbackCanStopDecoding) {
  KissLogWriter log;
  log.Telemetry(Marked(1)).Telemetry(Marked(2)).Telemetry(Marked(3));
  const std::string path = testing::TempPath("decoder_stop.kss");
  ASSERT_TRUE(log.WriteTo(path));
  const DecodeResult r = decoder_.DecodeKissLog(path, [&] { return store_.Count() < 2; });
  std::remove(path.c_str());
  EXPECT_TRUE(r.Stopped);
  EXPECT_EQ(Markers(), (std::vector<double>{1, 2}));
}

TEST_F(KissDecoderTest, CallbackRunsForAFileWithoutFrames) {
  KissLogWriter log;
  log.Raw(ByteString(300000, 0x41));
  const std::string path = testing::TempPath("decoder_noframes.kss");
  ASSERT_TRUE(log.WriteTo(path));
  int calls = 0;
  decoder_.DecodeKissLog(path, [&] { return ++calls > 0; });
  std::remove(path.c_str());
  // Reading the file block by block yields too.
  EXPECT_GE(calls, 2);
  EXPECT_EQ(store_.Count(), 0);
}

// ---------------------------------------------------------------- files

TEST_F(KissDecoderTest, FilesLargerThanOneReadBlock) {
  // Many frames full of escaped bytes, so that frame ends and escape pairs
  // fall on every possible read-block boundary.
  std::vector<std::uint16_t> counts(80, 0xC0DB);
  KissLogWriter log;
  const int frames = 3000;
  for (int k = 1; k <= frames; ++k) {
    counts[kMarkerField] = static_cast<std::uint16_t>(k);
    if (k % 7 == 0) log.TimeStampText("T UTC;" + std::to_string(k));
    log.Telemetry(counts);
  }
  ASSERT_GT(log.Size(), 3u * 65536);
  const DecodeResult r = DecodeFile(log, "decoder_large.kss");
  EXPECT_TRUE(r.Error.empty());
  EXPECT_EQ(r.Bytes, log.Size());
  ASSERT_EQ(store_.Count(), frames);
  for (int n = 1; n <= frames; ++n) {
    ASSERT_EQ(store_.Value(n, kMarkerField), n) << n;
    ASSERT_EQ(store_.Value(n, 55), 49371.0) << n;  // 0xC0DB
  }
  EXPECT_EQ(store_.StampValue(frames, 1), 2996.0);
}

TEST_F(KissDecoderTest, MissingFileAndDirectory) {
  const DecodeResult missing = decoder_.DecodeKissLog(testing::TempPath("no_such_log.kss"));
  EXPECT_EQ(missing.Error, "No such file or directory");

  const std::string dir = testing::TempPath("decoder_dir.kss");
  ::mkdir(dir.c_str(), 0755);
  const DecodeResult directory = decoder_.DecodeKissLog(dir);
  ::rmdir(dir.c_str());
  EXPECT_EQ(directory.Error, "Is a directory");
  EXPECT_EQ(store_.Count(), 0);

  // An empty file opens and gives nothing.
  const DecodeResult empty = DecodeFile(KissLogWriter(), "decoder_empty.kss");
  EXPECT_TRUE(empty.Error.empty());
  EXPECT_EQ(store_.Count(), 0);
}

TEST_F(KissDecoderTest, EscapeStateStartsAfreshWithEveryFile) {
  // A file that ends inside an escape.
  KissLogWriter first;
  first.Telemetry(Marked(1)).Raw({0xC0, 0x00, 0xDB});
  KissLogWriter second;
  second.Telemetry(Marked(2));
  DecodeFile(first, "decoder_esc1.kss");
  DecodeFile(second, "decoder_esc2.kss");
  EXPECT_EQ(Markers(), (std::vector<double>{1, 2}));
}

}  // namespace
}  // namespace orvilex

namespace orvilex {
namespace {

// A sink that keeps what it is given, to compare with the store's copy.
class CollectingSink : public RecordSink {
 public:
  struct Taken {
    std::string stamp;
    double numbers[3];
    std::vector<std::uint8_t> payload;
    std::vector<double> values;
  };
  void TakeRecord(const TimeStampState& stamp, const std::uint8_t* payload, std::size_t length,
                  const double* values) override {
    taken.push_back(Taken{stamp.Text,
                          {stamp.Numbers[0], stamp.Numbers[1], stamp.Numbers[2]},
                          std::vector<std::uint8_t>(payload, payload + length),
                          std::vector<double>(values, values + kFieldCount)});
  }
  std::vector<Taken> taken;
};

TEST(RecordSinkTest, ASinkGetsWhatTheStoreAndRawLogGet) {
  testing::KissLogWriter log;
  log.TimeStampText("2014-09-08 10:21:33.120 UTC;1;2;3").Telemetry(Marked(7));
  log.BinaryTimeStamp(1410171693120ULL).Telemetry(Marked(8));
  RecordStore store;
  RawFrameLog raw;
  KissDecoder toStore(store, raw);
  CollectingSink sink;
  KissDecoder toSink(sink);
  toStore.DecodeBytes(log.Bytes().data(), log.Size());
  const DecodeResult r = toSink.DecodeBytes(log.Bytes().data(), log.Size());
  EXPECT_EQ(r.Records, 2u);
  ASSERT_EQ(sink.taken.size(), 2u);
  ASSERT_EQ(store.Count(), 2);
  for (int n = 1; n <= 2; ++n) {
    const CollectingSink::Taken& t = sink.taken[static_cast<std::size_t>(n - 1)];
    EXPECT_EQ(t.stamp, store.Timestamp(n));
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(t.numbers[k - 1], store.StampValue(n, k));
    for (int i = 0; i < kFieldCount; ++i) EXPECT_EQ(t.values[i], store.Value(n, i));
    RawFrameLog line;
    line.Append(t.stamp, t.payload.data(), t.payload.size());
    EXPECT_EQ(line.Line(0), raw.Line(static_cast<std::size_t>(n - 1)));
  }
}

}  // namespace
}  // namespace orvilex

namespace orvilex {
namespace {

// Runs body in a child process that must end within seconds; the child's
// exit status (the body's answer), or -1 when it had to be killed (it blocked).
int InChildWithin(int seconds, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  for (int waited = 0; waited < seconds * 100; ++waited) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

TEST(KissDecoderFileKindsTest, FifoIsRefusedWithoutWaitingForAWriter) {
  const std::string path = testing::TempPath("decoder_fifo.kss");
  ::unlink(path.c_str());
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  const int answer = InChildWithin(20, [&] {
    RecordStore store;
    RawFrameLog raw;
    KissDecoder decoder(store, raw);
    return decoder.DecodeKissLog(path).Error == kNotARegularFile ? 0 : 1;
  });
  ::unlink(path.c_str());
  EXPECT_EQ(answer, 0) << "-1: the open or the read blocked";
}

TEST(KissDecoderFileKindsTest, CharacterDevicesOnlyWhenAllowed) {
  RecordStore store;
  RawFrameLog raw;
  KissDecoder decoder(store, raw);
  const DecodeResult device = decoder.DecodeKissLog("/dev/null");
  EXPECT_EQ(device.Error, "");
  EXPECT_TRUE(device.Input.Valid);
  decoder.SetRegularFilesOnly(true);
  EXPECT_EQ(decoder.DecodeKissLog("/dev/null").Error, kNotARegularFile);
}

// A log that grows while it is read is read up to the size it had when it
// was opened.
TEST(KissDecoderFileKindsTest, GrowingFileIsReadUpToItsSizeAtOpen) {
  KissLogWriter log;
  log.TimeStampText("2014-09-08 10:21:33.120 UTC;1;2;3");
  for (int i = 0; i < 2000; ++i) log.Telemetry(Marked(static_cast<std::uint16_t>(i + 1)));
  const std::string path = testing::TempPath("decoder_growing.kss");
  ASSERT_TRUE(log.WriteTo(path));
  const std::uint64_t size = log.Size();
  ASSERT_GT(size, 4u << 16);  // several read blocks

  std::FILE* appender = std::fopen(path.c_str(), "ab");
  ASSERT_NE(appender, nullptr);
  int appended = 0;
  RecordStore store;
  RawFrameLog raw;
  KissDecoder decoder(store, raw);
  // Every callback appends more frames, faster than they are read.
  const DecodeResult r = decoder.DecodeKissLog(path, [&] {
    if (appended < 500) {
      ++appended;
      std::fwrite(log.Bytes().data(), 1, 4096, appender);
      std::fflush(appender);
    }
    return true;
  });
  std::fclose(appender);
  std::remove(path.c_str());
  EXPECT_EQ(appended, 500);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Size, size);
  EXPECT_EQ(r.Bytes, size);
  EXPECT_EQ(store.Count(), 2000);
}

// Feed takes any size: a run of 2^31 + 100 plain bytes inside a telemetry
// frame keeps the frame's first 512 positions (a sparse mapping keeps the
// buffer cheap).
TEST(KissDecoderFileKindsTest, FeedOfMoreThanIntMaxPlainBytes) {
  KissLogWriter head;
  head.OpenFrame(TelemetryContent(0x0123));
  const ByteString& opening = head.Bytes();
  for (std::size_t k = 1; k < opening.size(); ++k) {
    ASSERT_TRUE(opening[k] != kFend && opening[k] != kFesc) << "the frame must be plain bytes";
  }
  const std::size_t run = (std::size_t(1) << 31) + 100;
  const std::size_t size = opening.size() + run + 1;
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* bytes = static_cast<std::uint8_t*>(mapped);
  std::memcpy(bytes, opening.data(), opening.size());
  bytes[size - 1] = kFend;  // the zero bytes between are untouched pages

  RecordStore store;
  RawFrameLog raw;
  KissDecoder decoder(store, raw);
  const DecodeResult r = decoder.DecodeBytes(bytes, size);
  ::munmap(mapped, size);
  EXPECT_EQ(r.Bytes, size);
  ASSERT_EQ(store.Count(), 1);
  EXPECT_EQ(store.Value(1, kMarkerField), 0x0123);
  // Positions 18..512 of the frame: 495 payload bytes on the raw log line.
  EXPECT_EQ(raw.Line(0).size(), std::string(": ").size() + 3 * 495 + 2);
}

}  // namespace
}  // namespace orvilex
