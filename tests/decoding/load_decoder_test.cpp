/*
 * Runs DecodeLoad on small logs written to temporary paths and checks what a caller can see of it:
 * the order of the inputs, the reports, the summary and the records left in the state or the sink.
 * The tests mix in a missing file, stop the load from each of the three callbacks, load twice into
 * one state, and let the sink throw std::bad_alloc. The callbacks capture the test's locals by
 * reference, so those locals must outlive the DecodeLoad call that runs them.
 */
#include "decoding/load_decoder.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoding/record_sink.h"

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
  // A failed write is recorded but does not end the test: ASSERT_TRUE returns without a value,
  // which a function returning a string cannot do.
  EXPECT_TRUE(log.WriteTo(path));
  return path;
}

TEST(DecodeLoadTest, DecodesInLoadOrderAndReportsEveryInput) {
  // The stamp splits at the semicolon: "B UTC" is read back as the record's Timestamp and 2 as its
  // first StampValue.
  const std::string b = WriteLog("load_B.kss", "B UTC;2", 2, 10);
  const std::string a = WriteLog("load_a.kss", "A UTC;1", 1, 20);
  const std::string missing = testing::TempPath("load_missing.kss");
  LoadState state;
  std::vector<std::string> before;
  std::vector<InputReport> reports;
  LoadCallbacks callbacks;
  callbacks.BeforeInput = [&](const std::string& path) {
    // The path must already be in the state when BeforeInput is called, not only once decoding
    // starts.
    EXPECT_EQ(state.CurrentInputPath, path);
    before.push_back(path);
    return true;
  };
  callbacks.AfterInput = [&](const InputReport& report) {
    reports.push_back(report);
    return true;
  };
  // The inputs go in out of order on purpose. A plain byte comparison would put load_B before
  // load_a, since 'B' is 0x42 and 'a' is 0x61.
  const LoadSummary summary = DecodeLoad(state, {missing, b, a}, callbacks);

  // Names sorted without regard to case: load_a, load_B, load_missing.
  EXPECT_EQ(before, (std::vector<std::string>{a, b, missing}));
  // Fatal, because the lines below index three reports.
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

  // One record of load_a and then two of load_B. Record numbers start at 1, so record 1 is from
  // load_a and record 3 is the second of load_B.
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
    // Refuses the second input before it is decoded, so only the three records of the first are
    // stored.
    callbacks.BeforeInput = [&](const std::string& path) { return path == a; };
    const LoadSummary summary = DecodeLoad(state, {a, b}, callbacks);
    EXPECT_TRUE(summary.Stopped);
    EXPECT_EQ(summary.InputsRead, 1u);
    EXPECT_EQ(state.Store.Count(), 3);
  }
  {
    LoadState state;
    LoadCallbacks callbacks;
    // Turns false as soon as one record is stored, which ends the load inside the first file with
    // two of its records left out.
    callbacks.Progress = [&] { return state.Store.Count() < 1; };
    const LoadSummary summary = DecodeLoad(state, {a, b}, callbacks);
    EXPECT_TRUE(summary.Stopped);
    EXPECT_EQ(state.Store.Count(), 1);
  }
  {
    LoadState state;
    LoadCallbacks callbacks;
    // The first input is complete by the time its report is refused, hence three records and none
    // from the second.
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
  // The same path loaded twice is not merged: 2 + 2 records.
  EXPECT_EQ(state.Store.Count(), 4);
  state.ClearRecords();
  EXPECT_EQ(state.Store.Count(), 0);
  EXPECT_EQ(state.RawLog.LineCount(), 0u);
  EXPECT_EQ(state.Decoder.CurrentTimestamp(), "A UTC");  // lasts the whole run
}

}  // namespace
}  // namespace orvilex

namespace orvilex {
namespace {

// Takes records until it has `room`, then runs out of memory.
class FullSink : public RecordSink {
 public:
  explicit FullSink(std::size_t room) : room_(room) {}
  void TakeRecord(const TimeStampState&, const std::uint8_t*, std::size_t, const double*) override {
    // Thrown before the count goes up, so `taken` is exactly the number of records accepted.
    if (taken == room_) throw std::bad_alloc();
    ++taken;
  }
  std::size_t taken = 0;

 private:
  std::size_t room_;
};

// Memory that runs out stops the load at the loop: what was decoded stays,
// the input is reported, the inputs after it are not decoded.
TEST(DecodeLoadTest, OutOfMemoryStopsTheLoadAndKeepsTheRecords) {
  testing::KissLogWriter log;
  log.TimeStampText("2014-09-08 10:21:33.120 UTC;1;2;3");
  for (int i = 0; i < 10; ++i) log.Telemetry({0x0ABC});
  const std::string a = testing::TempPath("oom_a.kss");
  const std::string b = testing::TempPath("oom_b.kss");
  const std::string c = testing::TempPath("oom_c.kss");
  ASSERT_TRUE(log.WriteTo(a));
  ASSERT_TRUE(log.WriteTo(b));
  ASSERT_TRUE(log.WriteTo(c));
  // Room for the 10 records of the first file and 5 of the second; the sixth record of the second
  // file throws.
  FullSink sink(15);
  KissDecoder decoder(sink);
  std::vector<std::string> reported;
  LoadCallbacks callbacks;
  callbacks.AfterInput = [&](const InputReport& report) {
    reported.push_back(report.Path + ": " + report.Result.Error);
    return true;
  };
  std::vector<FileIdentity> inputs;
  const LoadSummary summary = DecodeLoad(decoder, {c, b, a}, callbacks, nullptr, &inputs);
  EXPECT_TRUE(summary.OutOfMemory);
  EXPECT_TRUE(summary.Stopped);
  EXPECT_EQ(summary.InputsRead, 1u);
  EXPECT_EQ(sink.taken, 15u);
  // The input that ran out of memory still gets its AfterInput call, with the error set, while the
  // third input gets none.
  EXPECT_EQ(reported, (std::vector<std::string>{a + ": ", b + ": " + kOutOfMemory}));
  EXPECT_EQ(inputs.size(), 2u);  // both are inputs of the load, whatever came of them

  // The decoder goes on working afterwards.
  FullSink roomy(100);
  KissDecoder again(roomy);
  EXPECT_FALSE(DecodeLoad(again, {c}).OutOfMemory);
  EXPECT_EQ(roomy.taken, 10u);
  for (const std::string& p : {a, b, c}) std::remove(p.c_str());
}

}  // namespace
}  // namespace orvilex
