// orvilex-cli listen against the KISS test server on 127.0.0.1: the raw-log
// lines as records arrive, the recording that gives the same lines when
// read back, the record limit, the clean end on SIGINT / SIGTERM, retries,
// and the errors that end it.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/child_process.h"
#include "support/kiss_log_writer.h"
#include "support/kiss_test_server.h"
#include "support/temp_path.h"

namespace orvilex {
namespace {

using testing::ByteString;
using testing::ChildProcess;
using testing::ConnectionScript;
using testing::KissLogWriter;
using testing::KissTestServer;

constexpr int kBoundMs = 60000;  // generous: a loaded machine is slow, never this slow

// Gives one framed telemetry frame of 80 counts, zero but for two that carry the marker:
// Telemetry(3) holds 3 at index 47 and 1003 at index 5. Frames with different markers therefore
// differ in their bytes.
ByteString Telemetry(std::uint16_t marker) {
  std::vector<std::uint16_t> counts(80, 0);
  counts[47] = marker;
  counts[5] = static_cast<std::uint16_t>(1000 + marker);
  return KissLogWriter().Telemetry(counts).Bytes();
}

ByteString Stamp(const std::string& text) { return KissLogWriter().TimeStampText(text).Bytes(); }

// The left operand is taken by value, so a chain such as Stamp(...) + Telemetry(1) + Telemetry(2)
// grows a copy and leaves named operands as they were.
ByteString operator+(ByteString a, const ByteString& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Counts line ends, not starts: "a\nb" gives 1. A line the child has only half printed is thus not
// yet counted while a test polls its output.
std::size_t Lines(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

std::string Address(const KissTestServer& server) {
  return "127.0.0.1:" + std::to_string(server.Port());
}

// The raw log of a recording, as `orvilex-cli raw` gives it.
std::string RawOf(const std::string& recording) {
  // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a failure
  // the caller still compares whatever was printed.
  ChildProcess raw({ORVILEX_CLI, "raw", recording});
  EXPECT_EQ(raw.Wait(kBoundMs), 0) << raw.Stderr();
  return raw.Stdout();
}

class ListenCliTest : public ::testing::Test {
 protected:
  // Names the directory after the running test, so that tests do not meet each other's recordings.
  // The recording itself is only named here; the child process creates it.
  void SetUp() override {
    dir_ = testing::TempPath(
        "listen_cli_" +
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    ::mkdir(dir_.c_str(), 0700);
    recording_ = dir_ + "/pass.kss";
  }
  // rmdir removes only an empty directory, so the entries go first. The loop does not descend, so
  // a test must not leave filled subdirectories here.
  void TearDown() override {
    if (DIR* d = ::opendir(dir_.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") std::remove((dir_ + "/" + name).c_str());
      }
      ::closedir(d);
    }
    ::rmdir(dir_.c_str());
  }
  std::string dir_;
  std::string recording_;
};

// Frames in pieces, a connection lost in mid-frame, the next connection: the
// lines printed live are those of the recording, and exactly N records come.
TEST_F(ListenCliTest, PrintsNRecordsAsTheRecordingGivesThem) {
  KissTestServer server;
  const ByteString first = Stamp("2014-09-08 10:21:33.120 UTC;1;2;3") + Telemetry(1) + Telemetry(2);
  // This frame is split over two connections: 100 bytes before the first one closes, the rest at
  // the start of the second. The halves must not be joined into a record, so the three that count
  // are 1, 2 and 3.
  const ByteString cut = Telemetry(50);
  // The first connection closes after its script, which forces a reconnect. The second is held
  // open, so the exit with 0 has to come from --frames and not from the server going away.
  server.Serve({
      ConnectionScript()
          .SendInPieces(first, {1, 40, 41, 200, 233, 300})
          .Send(ByteString(cut.begin(), cut.begin() + 100)),
      // Frames 3 and 4 in one write: the limit stops after 3, and 4 is
      // neither printed nor recorded.
      ConnectionScript()
          .Send(ByteString(cut.begin() + 100, cut.end()) + Telemetry(3) + Telemetry(4))
          .HoldOpen(),
  });
  ChildProcess cli(
      {ORVILEX_CLI, "listen", "--frames", "3", "--record", recording_, Address(server)});
  ASSERT_EQ(cli.Wait(kBoundMs), 0) << cli.Stderr();
  EXPECT_EQ(Lines(cli.Stdout()), 3u);
  // rfind with position 0 tests for a prefix. The stamp is shown up to its first semicolon, so
  // ";1;2;3" is missing from the line.
  EXPECT_EQ(cli.Stdout().rfind("2014-09-08 10:21:33.120 UTC: ", 0), 0u) << cli.Stdout();
  EXPECT_EQ(RawOf(recording_), cli.Stdout());
  EXPECT_NE(cli.Stderr().find("listening to " + Address(server) + ", 0 records"),
            std::string::npos);
  EXPECT_NE(
      cli.Stderr().find(Address(server) + ": connection closed by the server, retrying in 1 s"),
      std::string::npos);
}

TEST_F(ListenCliTest, SignalEndsWithTheRecordingComplete) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // Both passes share the fixture's directory; without this the SIGTERM pass would start with
    // the recording of the SIGINT pass.
    std::remove(recording_.c_str());
    KissTestServer server;
    // The first 50 bytes of a third frame are sent before the signal. They must add no line,
    // neither live nor when the recording is read back.
    const ByteString half = Telemetry(9);
    server.Serve(
        {ConnectionScript()
             .Send(Telemetry(1) + Telemetry(2) + ByteString(half.begin(), half.begin() + 50))
             .HoldOpen()});
    ChildProcess cli({ORVILEX_CLI, "listen", "--record", recording_, Address(server)});
    // Signalling only after two whole lines makes sure that the child is connected and has records
    // to keep.
    ASSERT_TRUE(cli.WaitUntil([&] { return Lines(cli.Stdout()) == 2; }, kBoundMs)) << cli.Stderr();
    cli.Signal(signal);
    // Status 0 shows that the signal was handled: its default action would kill the process
    // instead of letting it exit.
    ASSERT_EQ(cli.Wait(kBoundMs), 0) << cli.Stderr();
    EXPECT_EQ(RawOf(recording_), cli.Stdout());
  }
}

TEST_F(ListenCliTest, RefusedThenAcceptedAndTheDefaultRecordingName) {
  KissTestServer server;  // refuses until it serves
  // No --record is given and the child is started with dir_, so the recording with the default
  // name is looked for there.
  ChildProcess cli({ORVILEX_CLI, "listen", "--frames", "1", Address(server)}, dir_);
  const std::string refused = Address(server) + ": connection refused, retrying in 1 s";
  ASSERT_TRUE(
      cli.WaitUntil([&] { return cli.Stderr().find(refused) != std::string::npos; }, kBoundMs))
      << cli.Stderr();
  // Serving starts only once the refusal has been reported. Any earlier, the first attempt could
  // succeed and the retry would go untested.
  server.Serve({ConnectionScript().Send(Telemetry(5)).HoldOpen()});
  ASSERT_EQ(cli.Wait(kBoundMs), 0) << cli.Stderr();
  EXPECT_EQ(Lines(cli.Stdout()), 1u);

  std::vector<std::string> names;
  DIR* d = ::opendir(dir_.c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  ::closedir(d);
  // Stops the test here if there is no recording, since names[0] is read below. A second file
  // would also be wrong.
  ASSERT_EQ(names.size(), 1u);
  // regex_match has to cover the whole name, as in davezo_20140908_102133.kss. It checks digits,
  // not whether they form a real date.
  EXPECT_TRUE(std::regex_match(names[0], std::regex("davezo_20[0-9]{6}_[0-9]{6}\\.kss")))
      << names[0];
  EXPECT_EQ(RawOf(dir_ + "/" + names[0]), cli.Stdout());
}

TEST_F(ListenCliTest, HostThatDoesNotResolveIsReportedAndRetried) {
  // Rejected by the resolver itself (a label over 63 characters): no name
  // server is asked.
  const std::string host = std::string(64, 'q') + ".invalid";
  ChildProcess cli({ORVILEX_CLI, "listen", "--record", recording_, host + ":8001"});
  const std::string reported = host + ":8001: host not found, retrying in 1 s";
  ASSERT_TRUE(
      cli.WaitUntil([&] { return cli.Stderr().find(reported) != std::string::npos; }, kBoundMs))
      << cli.Stderr();
  // No connection was ever made, so this also covers a signal that arrives while the child is
  // still retrying.
  cli.Signal(SIGTERM);
  EXPECT_EQ(cli.Wait(kBoundMs), 0) << cli.Stderr();
}

TEST_F(ListenCliTest, RecordingThatCannotBeWrittenEndsWithStatus1) {
  struct Case {
    std::string recording;
    std::string message;
  };
  // The two cases fail at different moments: the first path cannot be opened, while /dev/full
  // opens and then refuses the write with ENOSPC. That is why only the second message speaks of a
  // recording that stopped.
  const Case cases[] = {
      {"/nonexistent-orvilex-dir/pass.kss",
       "/nonexistent-orvilex-dir/pass.kss: No such file or directory"},
      {"/dev/full", "recording stopped: /dev/full: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recording);
    KissTestServer server;
    // The record gives the child something to write. As the connection stays open, the exit must
    // come from the recording.
    server.Serve({ConnectionScript().Send(Telemetry(1)).HoldOpen()});
    ChildProcess cli({ORVILEX_CLI, "listen", "--record", c.recording, Address(server)});
    EXPECT_EQ(cli.Wait(kBoundMs), 1);
    EXPECT_NE(cli.Stderr().find(c.message), std::string::npos) << cli.Stderr();
    EXPECT_EQ(cli.Stdout(), "");  // nothing shown that is not recorded
  }
}

TEST_F(ListenCliTest, MalformedArgumentsAreUsageErrors) {
  // In order: no port, port 0, a port above 65535, no host, an IPv6 address without brackets, no
  // address, two addresses, a limit of 0, a limit that is no number, and an option without its
  // value.
  const std::vector<std::vector<std::string>> cases = {
      {"listen", "127.0.0.1"},
      {"listen", "127.0.0.1:0"},
      {"listen", "127.0.0.1:99999"},
      {"listen", ":8001"},
      {"listen", "::1:8001"},
      {"listen"},
      {"listen", "a:1", "b:2"},
      {"listen", "--frames", "0", "127.0.0.1:8001"},
      {"listen", "--frames", "x", "127.0.0.1:8001"},
      {"listen", "--record"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> argv = {ORVILEX_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess cli(argv, dir_);
    // Usage errors end with 2, apart from the 1 of a recording that fails. Each case holds at
    // least "listen", so back() is valid.
    EXPECT_EQ(cli.Wait(kBoundMs), 2) << args.back();
    EXPECT_NE(cli.Stderr().find("Usage:"), std::string::npos);
  }
}

}  // namespace
}  // namespace orvilex
