// The fixture writer itself: every other test builds its logs with it, so its
// bytes are pinned here against hand-written literals.

#include "support/kiss_log_writer.h"
#include "support/temp_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace orvilex::testing {
namespace {

// 0xDC and 0xDD only mean something after a FESC, so alone they pass through unchanged; only the
// two special bytes double, turning six bytes into eight.
TEST(KissLogWriterTest, EscapesFendAndFescOnly) {
  EXPECT_EQ(KissLogWriter::Escape({0x01, 0xC0, 0xDB, 0xDC, 0xDD, 0x02}),
            (ByteString{0x01, 0xDB, 0xDC, 0xDB, 0xDD, 0xDC, 0xDD, 0x02}));
}

TEST(KissLogWriterTest, EncodesAddressShiftedAndPadded) {
  // 'Z' is 0x5A and becomes 0xB4 when shifted; the last byte is 0x60 | 1 << 1 | 1 = 0x63.
  EXPECT_EQ(KissLogWriter::EncodeAddress("ZU1VOD", 1, true),
            (ByteString{0xB4, 0xAA, 0x62, 0xAC, 0x9E, 0x88, 0x63}));
  // Four blanks fill the call sign to six bytes, each 0x20 shifted to 0x40.
  EXPECT_EQ(KissLogWriter::EncodeAddress("CQ", 0, false),
            (ByteString{0x86, 0xA2, 0x40, 0x40, 0x40, 0x40, 0x60}));
}

TEST(KissLogWriterTest, TelemetryPayloadLayout) {
  TelemetryExtras extras;
  extras.Status = {0x01, 0xFE, 0x03, 0x00, 0xFF};
  extras.SatelliteTime = 0x000001F5;
  // 0xC0DB consists of both special bytes, which must stay unstuffed here because escaping belongs
  // to framing.
  const ByteString p = KissLogWriter::TelemetryPayload({0x0102, 0xC0DB}, extras);
  ASSERT_EQ(p.size(), 169u);
  EXPECT_EQ(p[0], 0x01);
  EXPECT_EQ(p[1], 0x02);
  EXPECT_EQ(p[2], 0xC0);
  EXPECT_EQ(p[3], 0xDB);
  for (int i = 4; i < 160; ++i) EXPECT_EQ(p[i], 0) << i;
  // The status bytes begin at 2 * 80 = 160, followed by 501 (0x1F5) as a big-endian u32.
  EXPECT_EQ(ByteString(p.begin() + 160, p.end()),
            (ByteString{0x01, 0xFE, 0x03, 0x00, 0xFF, 0x00, 0x00, 0x01, 0xF5}));
}

TEST(KissLogWriterTest, FramesTimeStampsAndSharedFends) {
  KissLogWriter log;
  log.Frame({0x00, 0xC0}).TimeStampText("UTC").BinaryTimeStamp(0x0102030405060708ULL);
  EXPECT_EQ(log.Bytes(), (ByteString{0xC0, 0x00, 0xDB, 0xDC, 0xC0,        //
                                     0xC0, 0x09, 'U',  'T',  'C',  0xC0,  //
                                     0xC0, 0x09, 1,    2,    3,    4,    5, 6, 7, 8, 0xC0}));

  KissLogWriter shared;
  // The raw 0xAA ends the sharing, so the third frame opens with a FEND of its own; the open frame
  // then reuses that frame's closing FEND.
  shared.ShareFends(true).Frame({0x01}).Frame({0x02}).Raw({0xAA}).Frame({0x03}).OpenFrame({0x04});
  EXPECT_EQ(shared.Bytes(),
            (ByteString{0xC0, 0x01, 0xC0, 0x02, 0xC0, 0xAA, 0xC0, 0x03, 0xC0, 0x04}));
}

TEST(KissLogWriterTest, TelemetryFrameContentAndFile) {
  KissLogWriter log;
  // With all counts zero nothing needs stuffing, which is why the exact size of 188 bytes can be
  // expected.
  log.Telemetry({});
  const ByteString& b = log.Bytes();
  // FEND, command, 7 + 7 address bytes, control, protocol, 169 payload, FEND.
  ASSERT_EQ(b.size(), 1u + 1 + 14 + 2 + 169 + 1);
  EXPECT_EQ(ByteString(b.begin(), b.begin() + 18),
            (ByteString{0xC0, 0x00, 0x86, 0xA2, 0x40, 0x40, 0x40, 0x40, 0x60, 0xB4, 0xAA, 0x62,
                        0xAC, 0x9E, 0x88, 0x63, 0x03, 0xF0}));
  EXPECT_EQ(b.back(), 0xC0);

  const std::string path = testing::TempPath("kiss_log_writer_test.kss");
  ASSERT_TRUE(log.WriteTo(path));
  std::ifstream in(path, std::ios::binary);
  const ByteString read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(read, b);
  std::remove(path.c_str());
  EXPECT_FALSE(log.WriteTo(testing::TempPath("no_such_dir/x.kss")));
}

}  // namespace
}  // namespace orvilex::testing
