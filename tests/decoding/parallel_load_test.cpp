// A load of many small files decoded a file per worker must be the
// one-threaded load exactly: the same records, values, time stamps and
// numbers, raw log, the same callbacks in the same order with the same
// reports, and the same state afterwards, however the load ends.

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoding/load_decoder.h"
#include "decoding/record_sink.h"
#include "export/csv_record_sink.h"
#include "export/file_writer.h"
#include "export/raw_log_sink.h"
#include "support/kiss_log_writer.h"
#include "support/temp_path.h"

namespace orvilex {
namespace {

using testing::ByteString;
using testing::KissLogWriter;

// Compares the bytes and not the values: 0.0 and -0.0 differ here, and a NaN equals a NaN of the
// same bits, neither of which holds with ==.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<std::uint16_t> Counts(int marker) {
  std::vector<std::uint16_t> counts(80);
  // The cast keeps the low 16 bits. Marker 3004 gives 393524 for field 0, which is stored as 308.
  for (int i = 0; i < 80; ++i) counts[i] = static_cast<std::uint16_t>(marker * 131 + i * 7);
  counts[55] = 0xC0DB;  // stuffed bytes in every frame
  return counts;
}

// What one input of a load is made of.
enum class Kind {
  Stamped,    // time stamps (text, binary, partial numbers) among the records
  Unstamped,  // records only: the text of the files before, the numbers 0
  Empty,
  Missing,
  CutOff,  // stray bytes first, a frame cut off by the end
  Table,   // a SatNOGS frames table
  // A named pipe. Nothing in these tests opens it for writing, so a plain blocking open for
  // reading would wait for ever.
  Fifo,
};

// The bytes depend only on `kind` and `seed`, because the standard fixes the sequence of
// std::mt19937. Files written again for a second run are therefore identical to the first ones.
ByteString KissFile(Kind kind, int seed) {
  std::mt19937 random(static_cast<std::uint32_t>(seed));
  KissLogWriter log;
  if (kind == Kind::CutOff) log.Raw({0x41, 0xDB, 0x42});
  // Between 5 and 34 frames.
  const int frames = 5 + static_cast<int>(random() % 30);
  for (int k = 0; k < frames; ++k) {
    log.ShareFends(random() % 3 == 0);
    // Drawn whatever the kind is. In a stamped file 0 to 2 give time stamps; in the other kinds
    // those draws fall through to the last branch and become telemetry. A 3 gives a frame of
    // another station in any kind.
    const int r = static_cast<int>(random() % 10);
    if (kind == Kind::Stamped && r == 0) {
      log.TimeStampText("F" + std::to_string(seed) + " UTC;" + std::to_string(k) + ";2.5");
    } else if (kind == Kind::Stamped && r == 1) {
      log.BinaryTimeStamp(1410171693120ULL + static_cast<std::uint64_t>(seed * 100 + k));
    } else if (kind == Kind::Stamped && r == 2) {
      log.TimeStampText("G UTC;;" + std::to_string(seed));  // the first number stays
    } else if (r == 3) {
      log.TelemetryFrom("ZS6KTS", 2, Counts(k));
    } else {
      // With fewer than 100 frames in a file, seed * 1000 + k is a different marker for each file
      // and frame, so a record that lands in the wrong place shows by its values.
      log.Telemetry(Counts(seed * 1000 + k));
    }
  }
  if (kind == Kind::CutOff) log.OpenFrame(KissLogWriter::Ax25Content(testing::Ax25Frame{}));
  return log.Bytes();
}

std::string TableFile() {
  testing::Ax25Frame frame;
  frame.Info = KissLogWriter::TelemetryPayload(Counts(77));
  const ByteString content = KissLogWriter::Ax25Content(frame);
  std::string hex;
  static const char kDigits[] = "0123456789ABCDEF";
  for (std::size_t i = 1; i < content.size(); ++i) {  // no KISS command byte
    // High four bits first, then the low four: 0x9C becomes "9C".
    hex += kDigits[content[i] >> 4];
    hex += kDigits[content[i] & 15];
  }
  // Both rows hold the same frame, and the row with the later time comes first.
  return "2014-09-08 10:21:43|" + hex + "\n2014-09-08 10:21:33|" + hex + "\n";
}

// Writes the inputs of a load; names in the load order.
std::vector<std::string> WriteInputs(const std::string& name, const std::vector<Kind>& kinds) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    char number[16];
    // The zero padding makes name order equal index order: "_002" sorts before "_010", while "_10"
    // would sort before "_2". The stop indexes in Cases() count on this.
    std::snprintf(number, sizeof number, "_%03d.kss", static_cast<int>(i));
    const std::string path = testing::TempPath(name + number);
    // Clears what an earlier run may have left: a missing input has to be really absent, and
    // mkfifo fails on a path that exists.
    std::remove(path.c_str());
    paths.push_back(path);
    switch (kinds[i]) {
      case Kind::Missing: break;
      case Kind::Fifo: EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
      case Kind::Table: {
        std::ofstream(path, std::ios::binary) << TableFile();
        break;
      }
      default: {
        const ByteString bytes =
            kinds[i] == Kind::Empty ? ByteString() : KissFile(kinds[i], static_cast<int>(i) + 1);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        break;
      }
    }
  }
  return paths;
}

// When a callback stops the load; -1: never.
struct Stops {
  // Indexes count from 0 in load order. Cases() fills this struct by position, so the order of the
  // fields matters: {-1, -1, 177} sets progressCall.
  int beforeInput = -1;   // BeforeInput returns false for this input
  int afterInput = -1;    // AfterInput returns false after this input
  int progressCall = -1;  // Progress returns false at this call (from 0)
  int records = -1;       // Progress returns false once the store has this many
};

// Everything a load shows its caller, in the order it happened.
struct Seen {
  std::vector<std::string> calls;  // callbacks, each with what it could see
  LoadSummary summary;
  std::vector<FileIdentity> inputFiles;
  std::string currentInputPath;
  TimeStampState after;
};

// Puts the report into one string, so that a single string comparison covers all of these values
// and a failure prints both sides. Of the input's identity only the valid flag is here; the
// identities themselves are compared through Seen::inputFiles.
std::string ReportText(const InputReport& report) {
  const DecodeResult& r = report.Result;
  return "after " + report.Path + " error '" + r.Error + "' stopped " + std::to_string(r.Stopped) +
         " kind " + std::to_string(static_cast<int>(r.Kind)) + " bytes " + std::to_string(r.Bytes) +
         " frames " + std::to_string(r.Frames) + " stamps " + std::to_string(r.TimeStamps) +
         " records " + std::to_string(r.Records) + " size " + std::to_string(r.Size) + " valid " +
         std::to_string(r.Input.Valid) + " duplicates " + std::to_string(r.Duplicates) +
         " skipped " + std::to_string(r.Skipped);
}

std::string StateText(const KissDecoder& decoder) {
  const TimeStampState& s = decoder.TimeStamp();
  char numbers[96];
  // %a writes a double exactly, so a difference in the last bit is not lost to decimal rounding.
  // The longest finite 64-bit value, such as -0x1.fffffffffffffp+1023, takes 24 characters; three
  // of them with their spaces and the final zero need 76 of the 96 bytes.
  std::snprintf(numbers, sizeof numbers, " %a %a %a", s.Numbers[0], s.Numbers[1], s.Numbers[2]);
  return s.Text + numbers;
}

// Builds callbacks that write down what they can see and then decide from `stops` whether to go
// on. `count` hides where the records go, a store or a writer's sink. The lambdas copy `stops` and
// `count` but refer to `decoder`, `seen` and `*current`, which must outlive the load.
LoadCallbacks Callbacks(const Stops& stops, const std::function<int()>& count, KissDecoder& decoder,
                        std::string* current, Seen& seen) {
  LoadCallbacks callbacks;
  // The counters are shared pointers because the lambdas are copied into the callbacks and
  // BeforeInput and AfterInput use the same input counter.
  auto inputs = std::make_shared<int>(0);
  auto progress = std::make_shared<int>(0);
  callbacks.BeforeInput = [=, &seen, &decoder](const std::string& path) {
    // Written down before the decision, so the call that stops the load is part of the comparison
    // as well.
    seen.calls.push_back("before " + path + " current " + (current ? *current : "") + " records " +
                         std::to_string(count()) + " state " + StateText(decoder));
    // Compares the index before it is raised: with beforeInput 13 the first 13 inputs are accepted
    // and the fourteenth is refused. The default -1 never matches, since the counter starts at 0.
    return (*inputs)++ != stops.beforeInput;
  };
  callbacks.Progress = [=, &seen, &decoder] {
    // Every call with what the window's status line and chart could read.
    seen.calls.push_back("progress records " + std::to_string(count()) + " state " +
                         StateText(decoder) + " fed " + std::to_string(decoder.FileBytesFed()) +
                         " of " + std::to_string(decoder.FileSize()));
    if ((*progress)++ == stops.progressCall) return false;
    // A limit of 111 gives true at 110 records and false from 111 on; a negative limit switches
    // the check off.
    return stops.records < 0 || count() < stops.records;
  };
  callbacks.AfterInput = [=, &seen, &decoder](const InputReport& report) {
    seen.calls.push_back(ReportText(report) + " records " + std::to_string(count()) + " state " +
                         StateText(decoder));
    // BeforeInput has already raised the counter for this input, so its own index is one less.
    return *inputs - 1 != stops.afterInput;
  };
  return callbacks;
}

// The ASSERT lines return from this function only, not from the test that called it, so the test
// goes on to its next comparison.
void ExpectSameSeen(const Seen& expected, const Seen& actual, const std::string& what) {
  // Must come first: the loop below indexes both lists by the length of the expected one.
  ASSERT_EQ(actual.calls.size(), expected.calls.size()) << what;
  for (std::size_t i = 0; i < expected.calls.size(); ++i) {
    ASSERT_EQ(actual.calls[i], expected.calls[i]) << what << " call " << i;
  }
  EXPECT_EQ(actual.summary.InputsRead, expected.summary.InputsRead) << what;
  EXPECT_EQ(actual.summary.InputsFailed, expected.summary.InputsFailed) << what;
  EXPECT_EQ(actual.summary.Stopped, expected.summary.Stopped) << what;
  EXPECT_EQ(actual.summary.OutOfMemory, expected.summary.OutOfMemory) << what;
  EXPECT_EQ(actual.currentInputPath, expected.currentInputPath) << what;
  ASSERT_EQ(actual.inputFiles.size(), expected.inputFiles.size()) << what;
  for (std::size_t i = 0; i < expected.inputFiles.size(); ++i) {
    EXPECT_TRUE(actual.inputFiles[i] == expected.inputFiles[i]) << what << " input " << i;
  }
  EXPECT_EQ(actual.after.Text, expected.after.Text) << what;
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(SameBits(actual.after.Numbers[k], expected.after.Numbers[k])) << what;
  }
}

// The time-stamp state both runs start from, as if a load had gone before, so that inputs without
// a stamp of their own have a text to inherit.
TimeStampState EarlierLoad() {
  TimeStampState state;
  state.Text = "earlier load UTC";
  // Not zero, so that a number carried over where it should have been reset, or the other way
  // round, makes a difference.
  state.Numbers[0] = 7;
  return state;
}

struct StoreLoad {
  LoadState state;
  Seen seen;
};

// Sets the threads and the earlier time stamp before the load, then copies the results from the
// state into `seen`, so that ExpectSameSeen serves loads into a store and into a writer alike.
void LoadIntoStore(const std::vector<std::string>& paths, unsigned threads, const Stops& stops,
                   StoreLoad& out) {
  out.state.Decoder.SetThreads(threads);
  out.state.Decoder.SetTimeStamp(EarlierLoad());
  const LoadCallbacks callbacks = Callbacks(
      stops, [&] { return out.state.Store.Count(); }, out.state.Decoder,
      &out.state.CurrentInputPath, out.seen);
  out.seen.summary = DecodeLoad(out.state, paths, callbacks);
  out.seen.inputFiles = out.state.InputFiles;
  out.seen.currentInputPath = out.state.CurrentInputPath;
  out.seen.after = out.state.Decoder.TimeStamp();
}

// Compares the records first and the callbacks last, so a wrong value is reported by its record
// number before the longer list of calls is looked at.
void ExpectSameStore(const StoreLoad& expected, const StoreLoad& actual, const std::string& what) {
  const RecordStore& a = expected.state.Store;
  const RecordStore& b = actual.state.Store;
  ASSERT_EQ(b.Count(), a.Count()) << what;
  // The store numbers records and stamp values from 1, while TimeStampState::Numbers is indexed
  // from 0.
  for (int n = 1; n <= a.Count(); ++n) {
    ASSERT_EQ(b.Timestamp(n), a.Timestamp(n)) << what << " record " << n;
    for (int k = 1; k <= 3; ++k) {
      ASSERT_TRUE(SameBits(b.StampValue(n, k), a.StampValue(n, k))) << what << " record " << n;
    }
    // Compares the whole row of doubles at once, bit for bit as SameBits does.
    ASSERT_EQ(std::memcmp(b.Values(n), a.Values(n), sizeof(double) * kFieldCount), 0)
        << what << " record " << n;
  }
  EXPECT_EQ(actual.state.RawLog.Text(), expected.state.RawLog.Text()) << what;
  ExpectSameSeen(expected.seen, actual.seen, what);
}

// Through a writer's sink: the CSV table (values formatted on the workers)
// or the raw log (lines made from the whole record).
struct WriterLoad {
  StringSink text;
  Seen seen;
};

// Both sinks are built over the same text, but the decoder is given only the one chosen by `csv`,
// and `count` asks that same one.
void LoadIntoWriter(const std::vector<std::string>& paths, unsigned threads, const Stops& stops,
                    bool csv, WriterLoad& out) {
  CsvRecordSink csvSink(out.text, ',');
  RawLogSink rawSink(out.text);
  // The cast gives the conditional a common type; the two sink classes do not convert to each
  // other.
  RecordSink& sink = csv ? static_cast<RecordSink&>(csvSink) : rawSink;
  KissDecoder decoder(sink);
  decoder.SetThreads(threads);
  decoder.SetTimeStamp(EarlierLoad());
  auto count = [&] { return static_cast<int>(csv ? csvSink.Records() : rawSink.Records()); };
  // The same string is handed to the callbacks and to DecodeLoad, so the "before" entries show the
  // path as DecodeLoad has set it at that moment.
  const LoadCallbacks callbacks =
      Callbacks(stops, count, decoder, &out.seen.currentInputPath, out.seen);
  out.seen.summary =
      DecodeLoad(decoder, paths, callbacks, &out.seen.currentInputPath, &out.seen.inputFiles);
  out.seen.after = decoder.TimeStamp();
}

struct LoadCase {
  const char* name;
  std::vector<Kind> kinds;
  Stops stops;
};

std::vector<Kind> Repeat(Kind kind, int n) {
  return std::vector<Kind>(static_cast<std::size_t>(n), kind);
}

std::vector<Kind> Join(std::vector<std::vector<Kind>> parts) {
  std::vector<Kind> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const std::vector<LoadCase>& Cases() {
  using K = Kind;
  // The store test and the writer test both run each case, so a new one must leave at least one
  // record and some text in its one-threaded run, even when it stops early. Stop indexes refer to
  // the joined list: {13} after ten stamped files refuses the fourth unstamped one, and {-1, 11}
  // ends the load after the second stamped file.
  static const std::vector<LoadCase> cases = {
      {"stamped", Repeat(K::Stamped, 70), {}},
      // The text of the earlier load, then of file 3, carried over the rest.
      {"unstamped", Join({Repeat(K::Unstamped, 3), {K::Stamped}, Repeat(K::Unstamped, 40)}), {}},
      {"empty",
       Join({{K::Empty},
             Repeat(K::Stamped, 5),
             Repeat(K::Empty, 3),
             Repeat(K::Unstamped, 5),
             {K::Empty}}),
       {}},
      {"missing",
       Join({Repeat(K::Stamped, 6), {K::Missing}, Repeat(K::Unstamped, 6), {K::Missing}}),
       {}},
      {"cut off", Join({Repeat(K::CutOff, 4), {K::Stamped}, Repeat(K::CutOff, 4)}), {}},
      {"export",
       Join({Repeat(K::Stamped, 5),
             {K::Table},
             Repeat(K::Unstamped, 5),
             {K::Table},
             Repeat(K::Stamped, 2)}),
       {}},
      {"fifo", Join({Repeat(K::Stamped, 4), {K::Fifo}, Repeat(K::Unstamped, 4)}), {}},
      {"before input stops", Join({Repeat(K::Stamped, 10), Repeat(K::Unstamped, 10)}), {13}},
      {"after input stops", Join({Repeat(K::Unstamped, 10), Repeat(K::Stamped, 10)}), {-1, 11}},
      {"progress stops mid-file", Repeat(K::Stamped, 20), {-1, -1, 177}},
      {"progress stops at a record",
       Join({{K::Missing}, Repeat(K::Stamped, 20)}),
       {-1, -1, -1, 111}},
      {"progress stops in an empty run",
       Join({Repeat(K::Stamped, 2), Repeat(K::Empty, 5), Repeat(K::Unstamped, 5)}),
       {-1, -1, 60}},
  };
  return cases;
}

TEST(ParallelLoadTest, ManyFilesIntoTheStoreAsOnOneThread) {
  for (const LoadCase& c : Cases()) {
    // Written once per case and read by each run, so the thread counts are compared on the very
    // same files.
    const std::vector<std::string> paths = WriteInputs("many_store", c.kinds);
    StoreLoad expected;
    LoadIntoStore(paths, 1, c.stops, expected);
    // Two empty stores would compare equal and prove nothing.
    ASSERT_GT(expected.state.Store.Count(), 0) << c.name;
    for (unsigned threads : {2u, 4u, 7u}) {
      StoreLoad actual;
      LoadIntoStore(paths, threads, c.stops, actual);
      ExpectSameStore(expected, actual,
                      std::string(c.name) + ", threads " + std::to_string(threads));
    }
    for (const std::string& p : paths) std::remove(p.c_str());
  }
}

TEST(ParallelLoadTest, ManyFilesIntoWritersAsOnOneThread) {
  for (const LoadCase& c : Cases()) {
    const std::vector<std::string> paths = WriteInputs("many_writer", c.kinds);
    for (bool csv : {true, false}) {
      WriterLoad expected;
      LoadIntoWriter(paths, 1, c.stops, csv, expected);
      // Here too, an empty text on both sides would pass without testing anything.
      ASSERT_FALSE(expected.text.text.empty()) << c.name;
      WriterLoad actual;
      LoadIntoWriter(paths, 5, c.stops, csv, actual);
      const std::string what = std::string(c.name) + (csv ? ", csv" : ", raw log");
      EXPECT_EQ(actual.text.text, expected.text.text) << what;
      ExpectSameSeen(expected.seen, actual.seen, what);
    }
    for (const std::string& p : paths) std::remove(p.c_str());
  }
}

// The sequential load's calls are what the window relies on: check a few of
// them outright, so that the comparisons above compare something.
TEST(ParallelLoadTest, ALoadCallsBackPerFrameAndCarriesTheText) {
  const std::vector<std::string> paths =
      WriteInputs("many_reference", {Kind::Stamped, Kind::Unstamped, Kind::Missing});
  StoreLoad load;
  LoadIntoStore(paths, 4, {}, load);
  const std::vector<std::string>& calls = load.seen.calls;
  ASSERT_GT(calls.size(), 10u);
  // rfind with position 0 can match only at the start, so a result of 0 means that the call begins
  // with this prefix.
  EXPECT_EQ(calls.front().rfind("before " + paths[0], 0), 0u);
  std::size_t progress = 0;
  // Adds 1 for each entry that starts with "progress", since the comparison converts to 0 or 1.
  for (const std::string& call : calls) progress += call.rfind("progress", 0) == 0;
  EXPECT_GT(progress, static_cast<std::size_t>(load.state.Store.Count()));
  EXPECT_EQ(calls.back().rfind("after " + paths[2] + " error 'No such file or directory'", 0), 0u)
      << calls.back();
  // Three inputs were given; the missing one counts neither as read nor among the input files.
  EXPECT_EQ(load.seen.summary.InputsRead, 2u);
  EXPECT_EQ(load.seen.inputFiles.size(), 2u);
  // The unstamped file's records have the text its predecessor left, numbers 0.
  const RecordStore& store = load.state.Store;
  // The third input is missing and adds nothing, so the last record belongs to the unstamped
  // second file.
  const int last = store.Count();
  EXPECT_EQ(store.Timestamp(last), load.seen.after.Text);
  EXPECT_EQ(store.StampValue(last, 1), 0.0);
  for (const std::string& p : paths) std::remove(p.c_str());
}

// Takes records until it has `room`, then runs out of memory.
class FullSink : public RecordSink {
 public:
  explicit FullSink(std::size_t room) : room_(room) {}
  void TakeRecord(const TimeStampState& stamp, const std::uint8_t*, std::size_t,
                  const double*) override {
    if (taken == room_) throw std::bad_alloc();
    ++taken;
    // Keeps the text of the last accepted record, so that a run which took the right number of
    // records but stopped under another stamp is noticed.
    last = stamp.Text;
  }
  std::size_t taken = 0;
  std::string last;

 private:
  std::size_t room_;
};

TEST(ParallelLoadTest, OutOfMemoryStopsAtTheSameRecord) {
  const std::vector<std::string> paths = WriteInputs("many_oom", Repeat(Kind::Stamped, 30));
  // Room 0 fails on the very first record. The largest room must stay below the number of records
  // in the 30 files, or memory never runs out and the OutOfMemory check fails.
  for (std::size_t room : {0u, 1u, 40u, 333u})
    for (bool progress : {true, false}) {
      Seen seen[2];
      std::size_t taken[2];
      std::string last[2];
      // Index 0 is the one-threaded reference, index 1 the run on four threads.
      for (int t = 0; t < 2; ++t) {
        FullSink sink(room);
        KissDecoder decoder(sink);
        decoder.SetThreads(t == 0 ? 1 : 4);
        LoadCallbacks callbacks = Callbacks(
            {}, [&] { return static_cast<int>(sink.taken); }, decoder, nullptr, seen[t]);
        // Without a Progress callback the list of calls holds only the "before" and "after"
        // entries, which must still agree between the two runs.
        if (!progress) callbacks.Progress = nullptr;
        seen[t].summary = DecodeLoad(decoder, paths, callbacks, nullptr, &seen[t].inputFiles);
        seen[t].after = decoder.TimeStamp();
        taken[t] = sink.taken;
        last[t] = sink.last;
      }
      const std::string what = "room " + std::to_string(room) + (progress ? "" : ", no progress");
      // Checked outright only for the reference; ExpectSameSeen then holds the other run to the
      // same summary.
      EXPECT_TRUE(seen[0].summary.OutOfMemory) << what;
      EXPECT_EQ(taken[1], taken[0]) << what;
      EXPECT_EQ(last[1], last[0]) << what;
      ExpectSameSeen(seen[0], seen[1], what);
    }
  for (const std::string& p : paths) std::remove(p.c_str());
}

// The files of a group are read when the group starts, not each when its
// turn comes: a file removed while the load is at an earlier one of the same
// group is decoded all the same (on one thread it is missing).
TEST(ParallelLoadTest, TheFilesOfAGroupAreReadAhead) {
  int records[2];
  for (int t = 0; t < 2; ++t) {
    // Written anew in each round because the round removes its files. The seeds come from the
    // indexes, so both rounds start from the same contents.
    const std::vector<std::string> copies = WriteInputs("many_ahead", Repeat(Kind::Stamped, 4));
    LoadState state;
    state.Decoder.SetThreads(t == 0 ? 1 : 3);
    LoadCallbacks callbacks;
    callbacks.BeforeInput = [&](const std::string& path) {
      // Removes the third file while the first is announced. With three threads it has already
      // been read by then; with one thread it is gone when its turn comes.
      if (path == copies[0]) std::remove(copies[2].c_str());
      return true;
    };
    const LoadSummary summary = DecodeLoad(state, copies, callbacks);
    EXPECT_EQ(summary.InputsFailed, t == 0 ? 1u : 0u);
    records[t] = state.Store.Count();
    for (const std::string& p : copies) std::remove(p.c_str());
  }
  // Shows that the records of the removed file really arrived: four files' worth against three.
  EXPECT_GT(records[1], records[0]);
}

}  // namespace
}  // namespace orvilex
