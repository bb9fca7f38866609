#include "decoding/load_decoder.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/kiss_log_writer.h"
#include "support/temp_path.h"

namespace orvilex {
namespace {

// A log of `records` telemetry frames after the time stamp `stamp`; field 0
// counts `first`, `first` + 1, ...
std::string WriteLog(const std::string& name, const std::string& stamp, int records, int first) {
  testing::KissLogWriter log;
  log.TimeStampText(stamp);
  for (int k = 0; k < records; ++k) {
    std::vector<std::uint16_t> counts(80, 0);
    counts[0] = static_cast<std::uint16_t>(first + k);
    log.Telemetry(counts);
  }
  const std::string path = testing::TempPath(name);
  EXPECT_TRUE(log.WriteTo(path));
  return path;
}

TEST(DecodeLoadTest, DecodesInLoadOrderAndReportsEveryInput) {
  const std::string b = WriteLog("load_B.kss", "B UTC;2", 2, 10);
  const std::string a = WriteLog("load_a.kss", "A UTC;1", 1, 20);
  const std::string missing = testing::TempPath("load_missing.kss");
  LoadState state;
  std::vector<std::string> before;
  std::vector<InputReport> reports;
  LoadCallbacks callbacks;
  callbacks.BeforeInput = [&](const std::string& path) {
    EXPECT_EQ(state.CurrentInputPath, path);
    before.push_back(path);
    return true;
  };
  callbacks.AfterInput = [&](const InputReport& report) {
    reports.push_back(report);
    return true;
  };
  const LoadSummary summary = DecodeLoad(state, {missing, b, a}, callbacks);

  // Names sorted without regard to case: load_a, load_B, load_missing.
  EXPECT_EQ(before, (std::vector<std::string>{a, b, missing}));
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].Path, a);
  EXPECT_EQ(reports[0].Result.Records, 1u);
  EXPECT_EQ(reports[0].Result.TimeStamps, 1u);
  EXPECT_TRUE(reports[0].Result.Error.empty());
  EXPECT_EQ(reports[1].Result.Records, 2u);
  EXPECT_EQ(reports[2].Path, missing);
  EXPECT_EQ(reports[2].Result.Error, "No such file or directory");
  EXPECT_EQ(summary.InputsRead, 2u);
  EXPECT_EQ(summary.InputsFailed, 1u);
  EXPECT_FALSE(summary.Stopped);

  ASSERT_EQ(state.Store.Count(), 3);
  EXPECT_EQ(state.Store.Timestamp(1), "A UTC");
  EXPECT_EQ(state.Store.Timestamp(3), "B UTC");
  EXPECT_EQ(state.Store.StampValue(3, 1), 2.0);
  EXPECT_EQ(state.RawLog.LineCount(), 3u);
  EXPECT_EQ(state.CurrentInputPath, missing);  // the last input names the exports
}

TEST(DecodeLoadTest, CallbacksStopTheLoad) {
  const std::string a = WriteLog("stop_a.kss", "A UTC", 3, 1);
  const std::string b = WriteLog("stop_b.kss", "B UTC", 3, 1);
  {
    LoadState state;
    LoadCallbacks callbacks;
    callbacks.BeforeInput = [&](const std::string& path) { return path == a; };
    const LoadSummary summary = DecodeLoad(state, {a, b}, callbacks);
    EXPECT_TRUE(summary.Stopped);
    EXPECT_EQ(summary.InputsRead, 1u);
    EXPECT_EQ(state.Store.Count(), 3);
  }
  {
    LoadState state;
    LoadCallbacks callbacks;
    callbacks.Progress = [&] { return state.Store.Count() < 1; };
    const LoadSummary summary = DecodeLoad(state, {a, b}, callbacks);
    EXPECT_TRUE(summary.Stopped);
    EXPECT_EQ(state.Store.Count(), 1);
  }
  {
    LoadState state;
    LoadCallbacks callbacks;
    callbacks.AfterInput = [](const InputReport&) { return false; };
    EXPECT_TRUE(DecodeLoad(state, {a, b}, callbacks).Stopped);
    EXPECT_EQ(state.Store.Count(), 3);
  }
}

TEST(DecodeLoadTest, RecordsOfEarlierLoadsStayUntilCleared) {
  const std::string a = WriteLog("keep_a.kss", "A UTC", 2, 1);
  LoadState state;
  DecodeLoad(state, {a});
  DecodeLoad(state, {a});
  EXPECT_EQ(state.Store.Count(), 4);
  state.ClearRecords();
  EXPECT_EQ(state.Store.Count(), 0);
  EXPECT_EQ(state.RawLog.LineCount(), 0u);
  EXPECT_EQ(state.Decoder.CurrentTimestamp(), "A UTC");  // lasts the whole run
}

}  // namespace
}  // namespace orvilex
