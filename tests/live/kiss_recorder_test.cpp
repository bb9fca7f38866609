// The recording file: appended to, never truncated, written at once, flushed
// within about a second, failures reported.

#include "live/kiss_recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/kiss_log_writer.h"
#include "support/temp_path.h"

namespace orvilex {
namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

TEST(KissRecorderTest, AppendsToWhatIsThereAndWritesAtOnce) {
  const std::string path = testing::TempPath("recorder_append.kss");
  { std::ofstream(path, std::ios::binary) << "old"; }
  KissRecorder recorder;
  ASSERT_TRUE(recorder.Open(path).Ok());
  EXPECT_FALSE(recorder.StartedEmpty());
  ASSERT_TRUE(recorder.Append(Bytes("abc"), 3, 0).Ok());
  // No buffer in between: the bytes are in the file before Close.
  EXPECT_EQ(FileText(path), "oldabc");
  ASSERT_TRUE(recorder.Append(Bytes("de"), 2, 10).Ok());
  EXPECT_TRUE(recorder.Close().Ok());
  EXPECT_EQ(FileText(path), "oldabcde");
  std::remove(path.c_str());

  KissRecorder fresh;
  ASSERT_TRUE(fresh.Open(path).Ok());
  EXPECT_TRUE(fresh.StartedEmpty());
  std::remove(path.c_str());
}

TEST(KissRecorderTest, FlushesWrittenBytesWithinASecond) {
  const std::string path = testing::TempPath("recorder_sync.kss");
  std::remove(path.c_str());
  KissRecorder recorder;
  ASSERT_TRUE(recorder.Open(path).Ok());
  ASSERT_TRUE(recorder.Tick(5000).Ok());
  EXPECT_EQ(recorder.Syncs(), 0u);  // nothing written, nothing to flush
  ASSERT_TRUE(recorder.Append(Bytes("a"), 1, 1000).Ok());
  ASSERT_TRUE(recorder.Append(Bytes("b"), 1, 1500).Ok());
  EXPECT_EQ(recorder.Syncs(), 0u);
  // Ticking every kTickMs: the oldest unflushed byte waits at most a second.
  ASSERT_TRUE(recorder.Tick(1000 + KissRecorder::kSyncDelayMs).Ok());
  EXPECT_EQ(recorder.Syncs(), 1u);
  ASSERT_TRUE(recorder.Tick(9000).Ok());
  EXPECT_EQ(recorder.Syncs(), 1u);
  ASSERT_TRUE(recorder.Append(Bytes("c"), 1, 9000).Ok());
  EXPECT_TRUE(recorder.Close().Ok());
  EXPECT_EQ(recorder.Syncs(), 2u);  // Close flushes the rest
  std::remove(path.c_str());
}

TEST(KissRecorderTest, FailuresAreReportedAndNothingMoreIsTaken) {
  KissRecorder full;
  ASSERT_TRUE(full.Open("/dev/full").Ok());
  const Status failed = full.Append(Bytes("abc"), 3, 0);
  EXPECT_EQ(failed.Error, "/dev/full: No space left on device");
  EXPECT_FALSE(full.Append(Bytes("abc"), 3, 0).Ok());

  const std::string dir = testing::TempPath("recorder_dir");
  ::mkdir(dir.c_str(), 0700);
  KissRecorder directory;
  EXPECT_EQ(directory.Open(dir).Error, dir + ": Is a directory");
  EXPECT_FALSE(directory.Append(Bytes("a"), 1, 0).Ok());
  ::rmdir(dir.c_str());

  // A FIFO that nobody reads: refused at once, never a hang.
  const std::string fifo = testing::TempPath("recorder_fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  KissRecorder pipe;
  EXPECT_EQ(pipe.Open(fifo).Error, fifo + ": No such device or address");
  ::unlink(fifo.c_str());

  KissRecorder missing;
  EXPECT_EQ(missing.Open("/nonexistent-orvilex-dir/x.kss").Error,
            "/nonexistent-orvilex-dir/x.kss: No such file or directory");
}

}  // namespace
}  // namespace orvilex
