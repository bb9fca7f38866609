// HOST:PORT as the command line gives it, the status texts and the
// proposed recording name.

#include "live/listen_address.h"

#include <gtest/gtest.h>

#include "live/listen_status.h"
#include "live/reconnect_schedule.h"

namespace orvilex {
namespace {

// Covers the text and timing around a connection: HOST:PORT is parsed into a ListenAddress and
// written back, status lines and a recording name are formatted, and ReconnectSchedule gives the
// wait before each retry.
TEST(ListenAddressTest, ParsesHostAndPort) {
  struct Case {
    const char* text;
    bool valid;
    const char* host;
    int port;
  };
  // Ports run from 1 to 65535 in digits only, without sign or space. A host containing colons
  // needs brackets, since otherwise the colon before the port would be ambiguous.
  const Case cases[] = {
      {"127.0.0.1:8001", true, "127.0.0.1", 8001},
      {"localhost:1", true, "localhost", 1},
      {"station.example:65535", true, "station.example", 65535},
      {"[::1]:8001", true, "::1", 8001},
      {"127.0.0.1", false, "", 0},
      {":8001", false, "", 0},
      {"host:", false, "", 0},
      {"host:0", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:80a", false, "", 0},
      {"host:+80", false, "", 0},
      {"host: 80", false, "", 0},
      {"::1:8001", false, "", 0},
      {"[::1]8001", false, "", 0},
      {"[::1]", false, "", 0},
      {"my host:8001", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseListenAddress(c.text);
    // An ASSERT, because the lines below dereference the result.
    ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
    if (!c.valid) continue;
    EXPECT_EQ(parsed->Host, c.host) << c.text;
    EXPECT_EQ(parsed->Port, c.port) << c.text;
    // Host holds ::1 without brackets, so Text() has to put them back to reproduce [::1]:8001.
    EXPECT_EQ(parsed->Text(), c.text);
  }
}

TEST(ListenAddressTest, StatusTextsAndRecordingName) {
  const ListenAddress address{"127.0.0.1", 8001};
  EXPECT_EQ(ListeningText(address, 12), "listening to 127.0.0.1:8001, 12 records");
  EXPECT_EQ(RetryingText(address, FaultReason(ConnectionFault::Refused), 4),
            "127.0.0.1:8001: connection refused, retrying in 4 s");
  // 2014-09-08 10:21:33.120 UTC
  EXPECT_EQ(RecordingFileName(1410171693120), "davezo_20140908_102133.kss");
}

TEST(ListenAddressTest, RetriesWaitLongerUpToThirtySeconds) {
  ReconnectSchedule schedule;
  std::vector<int> waits;
  for (int i = 0; i < 8; ++i) waits.push_back(schedule.NextDelaySeconds());
  // The wait doubles from 1 to 16; the next doubling, 32, is capped at 30 and stays there.
  EXPECT_EQ(waits, (std::vector<int>{1, 2, 4, 8, 16, 30, 30, 30}));
  schedule.Reset();
  EXPECT_EQ(schedule.NextDelaySeconds(), 1);
}

}  // namespace
}  // namespace orvilex
