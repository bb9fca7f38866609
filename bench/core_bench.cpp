// Speed and memory of the core on a long log: 1 000 000 telemetry frames,
// each after its own time-stamp frame (about 230 MB), generated once per
// process into a temporary directory.
//
//   DecodeOneCore DecodeKissLog into a RecordStore and a RawFrameLog on one
//                 thread (MB/s)
//   Decode        the same on all cores (DecodingThreads(), as the window and
//                 the CLI decode)
//   PeakMemory    resident memory per record of store + raw log, measured in
//                 a separate process (orvilex-memory-probe) from VmHWM
//   CsvStreamOneCore, CsvStream
//                 the CLI's csv: the log decoded straight into CSV lines
//                 (CsvRecordSink) that a sink drops, on one core and on all
//                 (records/s)
//   CsvStreamFile the same into a file written as exports are (all cores)
//   DdFsync       `dd conv=fsync` of that file's bytes: what the disk allows
//   CsvFile       the CSV table of a decoded store written to a file (records/s)
//   CsvFormat     the same bytes into a sink that drops them (formatting only)
//   DataTableFile the data table (RFC 4180, shortest round-trip numbers) of
//                 all records written to a file (records/s)
//   LineProtocolFile  InfluxDB line protocol of all records to a file (records/s)
//   DataTableFormat, LineProtocolFormat  the same into a sink that drops them
//   FieldColumn   one field's values of every record (ReadColumn), as a field
//                 selection reads them; FieldForEach the same by ForEachValue
//   WcLines       `wc -l` on the same log: the cost of just reading it
//
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true;
// the figures to read are the counters of the _median rows.
//
//   ORVILEX_BENCH_PAIRS=N      a log of N frame pairs instead (written as above)
//   ORVILEX_BENCH_LOG=PATH     an existing log of orvilex-make-bench-log PATH N,
//                              with ORVILEX_BENCH_PAIRS=N (it is left in place)

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_log.h"
#include "bench_timing.h"
#include "decoding/load_state.h"
#include "decoding/parallel_decoder.h"
#include "export/csv_record_sink.h"
#include "export/csv_table.h"
#include "export/data_table.h"
#include "export/file_writer.h"
#include "export/line_protocol.h"

namespace {

// Frame pairs of the log: ORVILEX_BENCH_PAIRS, else 1 000 000.
std::uint64_t FramePairs() {
  static const std::uint64_t pairs = [] {
    const char* text = std::getenv("ORVILEX_BENCH_PAIRS");
    const unsigned long long n = text ? std::strtoull(text, nullptr, 10) : 0;
    return n > 0 ? static_cast<std::uint64_t>(n) : std::uint64_t{1000000};
  }();
  return pairs;
}

struct BenchLog {
  std::string directory;
  std::string path;
  std::uint64_t bytes = 0;
  bool own = true;  // written by this process, removed at its end
};

void RemoveBenchFiles();

const BenchLog& Log() {
  static BenchLog* log = [] {
    auto* l = new BenchLog;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvilex-bench-XXXXXX";
    if (!::mkdtemp(&pattern[0])) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    l->directory = pattern;
    l->path = l->directory + "/pass.kss";
    struct stat given {};
    if (const char* existing = std::getenv("ORVILEX_BENCH_LOG")) {
      l->path = existing;
      l->own = false;
      if (::stat(existing, &given) != 0) {
        std::perror(existing);
        std::exit(1);
      }
      l->bytes = static_cast<std::uint64_t>(given.st_size);
    } else {
      l->bytes = orvilex::bench::WriteBenchLog(l->path, FramePairs());
    }
    if (l->bytes == 0) {
      std::perror(l->path.c_str());
      std::exit(1);
    }
    std::atexit(RemoveBenchFiles);
    return l;
  }();
  return *log;
}

void RemoveBenchFiles() {
  const BenchLog& l = Log();
  if (l.own) ::unlink(l.path.c_str());
  ::unlink((l.directory + "/pass.csv").c_str());
  ::unlink((l.directory + "/pass.data.csv").c_str());
  ::unlink((l.directory + "/pass.lp").c_str());
  ::unlink((l.directory + "/stream.csv").c_str());
  ::unlink((l.directory + "/copy.csv").c_str());
  ::rmdir(l.directory.c_str());
}

using orvilex::bench::Seconds;

// The log decoded once, for the export benchmarks.
const orvilex::LoadState& DecodedState() {
  static orvilex::LoadState* state = [] {
    auto* s = new orvilex::LoadState;
    s->Decoder.DecodeKissLog(Log().path);
    return s;
  }();
  return *state;
}

// Decodes the log into a store and a raw log with `threads` threads.
void Decode(benchmark::State& state, unsigned threads) {
  const BenchLog& log = Log();
  double lastSeconds = 0;
  for (auto _ : state) {
    auto program = std::make_unique<orvilex::LoadState>();
    program->Decoder.SetThreads(threads);
    const auto start = std::chrono::steady_clock::now();
    const orvilex::DecodeResult result = program->Decoder.DecodeKissLog(log.path);
    const auto stop = std::chrono::steady_clock::now();
    lastSeconds = Seconds(start, stop);
    state.SetIterationTime(lastSeconds);
    if (result.Records != FramePairs() ||
        program->Store.Count() != static_cast<int>(FramePairs()) ||
        program->RawLog.LineCount() != FramePairs()) {
      state.SkipWithError("the log did not decode into one record per frame pair");
      break;
    }
    benchmark::DoNotOptimize(program->Store.Value(static_cast<int>(FramePairs()), 85));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.bytes));
  state.counters["MB_per_s"] = log.bytes / 1e6 / lastSeconds;
  state.counters["seconds"] = lastSeconds;
  state.counters["log_MB"] = log.bytes / 1e6;
  state.counters["threads"] = threads;
}

void BM_DecodeOneCore(benchmark::State& state) { Decode(state, 1); }
BENCHMARK(BM_DecodeOneCore)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) { Decode(state, orvilex::DecodingThreads()); }
BENCHMARK(BM_Decode)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PeakMemory(benchmark::State& state) {
  const BenchLog& log = Log();
  double perRecord = 0;
  double peakMb = 0;
  for (auto _ : state) {
    const std::string command = std::string("'") + ORVILEX_MEMORY_PROBE + "' '" + log.path + "'";
    const auto start = std::chrono::steady_clock::now();
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char line[512] = {};
    const bool got = pipe && std::fgets(line, sizeof line, pipe);
    const int status = pipe ? ::pclose(pipe) : -1;
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(Seconds(start, stop));
    long records = 0, emptyKb = 0, peakKb = 0;
    if (!got || status != 0 ||
        std::sscanf(line, "records=%ld empty_kb=%ld peak_kb=%ld bytes_per_record=%lf", &records,
                    &emptyKb, &peakKb, &perRecord) != 4 ||
        records != static_cast<long>(FramePairs())) {
      state.SkipWithError("orvilex-memory-probe failed");
      break;
    }
    peakMb = (peakKb - emptyKb) / 1024.0;
  }
  state.counters["bytes_per_record"] = perRecord;
  state.counters["peak_minus_empty_MB"] = peakMb;
}
BENCHMARK(BM_PeakMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CsvFile(benchmark::State& state) {
  const orvilex::LoadState& program = DecodedState();
  const std::string out = Log().directory + "/pass.csv";
  const orvilex::FieldTexts captions = orvilex::CatalogueCaptions();
  double lastSeconds = 0;
  for (auto _ : state) {
    ::unlink(out.c_str());
    const auto start = std::chrono::steady_clock::now();
    const orvilex::Status written = orvilex::WriteCsvTableFile(out, captions, program.Store, '.');
    const auto stop = std::chrono::steady_clock::now();
    lastSeconds = Seconds(start, stop);
    state.SetIterationTime(lastSeconds);
    if (!written.Ok()) {
      state.SkipWithError(("the CSV table could not be written: " + written.Error).c_str());
      break;
    }
  }
  ::unlink(out.c_str());
  state.counters["records_per_s"] = program.Store.Count() / lastSeconds;
  state.counters["seconds"] = lastSeconds;
}
BENCHMARK(BM_CsvFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Counts the bytes and keeps the last one, so nothing can be optimised away.
class CountingSink : public orvilex::ByteSink {
 public:
  void Write(const char* data, std::size_t size) override {
    bytes += size;
    if (size) last = data[size - 1];
  }
  std::uint64_t bytes = 0;
  char last = 0;
};

// The CLI's csv: header and lines written as the log is decoded.
void StreamCsv(orvilex::ByteSink& sink, unsigned threads, std::uint64_t& records) {
  orvilex::WriteCsvHeader(sink, orvilex::CatalogueCaptions());
  orvilex::CsvRecordSink lines(sink, '.');
  orvilex::KissDecoder decoder(lines);
  decoder.SetThreads(threads);
  decoder.DecodeKissLog(Log().path);
  records = lines.Records();
}

void CsvStream(benchmark::State& state, unsigned threads) {
  double lastSeconds = 0;
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    CountingSink sink;
    const auto start = std::chrono::steady_clock::now();
    StreamCsv(sink, threads, records);
    const auto stop = std::chrono::steady_clock::now();
    lastSeconds = Seconds(start, stop);
    state.SetIterationTime(lastSeconds);
    benchmark::DoNotOptimize(sink.last);
    bytes = sink.bytes;
    if (records != FramePairs()) {
      state.SkipWithError("not one CSV line per frame pair");
      break;
    }
  }
  state.counters["records_per_s"] = records / lastSeconds;
  state.counters["seconds"] = lastSeconds;
  state.counters["csv_MB"] = bytes / 1e6;
  state.counters["threads"] = threads;
}

void BM_CsvStreamOneCore(benchmark::State& state) { CsvStream(state, 1); }
BENCHMARK(BM_CsvStreamOneCore)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CsvStream(benchmark::State& state) { CsvStream(state, orvilex::DecodingThreads()); }
BENCHMARK(BM_CsvStream)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CsvStreamFile(benchmark::State& state) {
  const std::string out = Log().directory + "/stream.csv";
  double lastSeconds = 0;
  std::uint64_t records = 0;
  for (auto _ : state) {
    ::unlink(out.c_str());
    const auto start = std::chrono::steady_clock::now();
    const orvilex::Status written = orvilex::WriteFileAtomically(out, [&](orvilex::ByteSink& sink) {
      StreamCsv(sink, orvilex::DecodingThreads(), records);
    });
    const auto stop = std::chrono::steady_clock::now();
    lastSeconds = Seconds(start, stop);
    state.SetIterationTime(lastSeconds);
    if (!written.Ok() || records != FramePairs()) {
      state.SkipWithError("the streamed CSV table could not be written");
      break;
    }
  }
  struct stat written {};
  ::stat(out.c_str(), &written);
  state.counters["records_per_s"] = records / lastSeconds;
  state.counters["seconds"] = lastSeconds;
  state.counters["file_MB"] = written.st_size / 1e6;
  state.counters["MB_per_s"] = written.st_size / 1e6 / lastSeconds;
}
BENCHMARK(BM_CsvStreamFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The streamed CSV's bytes copied with dd to a new file and made durable:
// the floor for writing that file on this disk. Needs BM_CsvStreamFile first.
void BM_DdFsync(benchmark::State& state) {
  const std::string in = Log().directory + "/stream.csv";
  const std::string out = Log().directory + "/copy.csv";
  struct stat source {};
  if (::stat(in.c_str(), &source) != 0) {
    state.SkipWithError("no streamed CSV to copy (run BM_CsvStreamFile first)");
    return;
  }
  // The source read from the page cache, as the decoder's output is in memory.
  const double lastSeconds = orvilex::bench::TimeCommand(
      state, "dd if='" + in + "' of='" + out + "' bs=1M conv=fsync status=none", "dd",
      [&out] { ::unlink(out.c_str()); });
  ::unlink(out.c_str());
  state.counters["seconds"] = lastSeconds;
  state.counters["MB_per_s"] = source.st_size / 1e6 / lastSeconds;
}
BENCHMARK(BM_DdFsync)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One field of every record, as selecting a field reads it.
void FieldColumn(benchmark::State& state, bool forEach) {
  const orvilex::RecordStore& store = DecodedState().Store;
  std::vector<double> column(static_cast<std::size_t>(store.Count()));
  int field = 17;
  double lastSeconds = 0;
  for (auto _ : state) {
    field = field == 44 ? 17 : field + 1;
    const auto start = std::chrono::steady_clock::now();
    if (forEach) {
      double* out = column.data();
      store.ForEachValue(field, [out](int n, double v) { out[n - 1] = v; });
    } else {
      store.ReadColumn(field, 1, store.Count(), column.data());
    }
    const auto stop = std::chrono::steady_clock::now();
    lastSeconds = Seconds(start, stop);
    state.SetIterationTime(lastSeconds);
    benchmark::DoNotOptimize(column.back());
  }
  state.counters["records"] = store.Count();
  state.counters["ms"] = lastSeconds * 1e3;
}

void BM_FieldColumn(benchmark::State& state) { FieldColumn(state, false); }
BENCHMARK(BM_FieldColumn)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FieldForEach(benchmark::State& state) { FieldColumn(state, true); }
BENCHMARK(BM_FieldForEach)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CsvFormat(benchmark::State& state) {
  const orvilex::LoadState& program = DecodedState();
  const orvilex::FieldTexts captions = orvilex::CatalogueCaptions();
  double lastSeconds = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    CountingSink sink;
    const auto start = std::chrono::steady_clock::now();
    orvilex::WriteCsvTable(sink, captions, program.Store, '.');
    const auto stop = std::chrono::steady_clock::now();
    lastSeconds = Seconds(start, stop);
    state.SetIterationTime(lastSeconds);
    benchmark::DoNotOptimize(sink.last);
    bytes = sink.bytes;
  }
  state.counters["records_per_s"] = program.Store.Count() / lastSeconds;
  state.counters["csv_MB"] = bytes / 1e6;
}
BENCHMARK(BM_CsvFormat)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DataTableFile(benchmark::State& state) {
  const orvilex::LoadState& program = DecodedState();
  const std::string out = Log().directory + "/pass.data.csv";
  const orvilex::FieldTexts captions = orvilex::CatalogueCaptions();
  const orvilex::FieldTexts units = orvilex::CatalogueUnits();
  double lastSeconds = 0;
  for (auto _ : state) {
    ::unlink(out.c_str());
    const auto start = std::chrono::steady_clock::now();
    const orvilex::Status written =
        orvilex::WriteDataTableFile(out, captions, units, program.Store);
    const auto stop = std::chrono::steady_clock::now();
    lastSeconds = Seconds(start, stop);
    state.SetIterationTime(lastSeconds);
    if (!written.Ok()) {
      state.SkipWithError(("the data table could not be written: " + written.Error).c_str());
      break;
    }
  }
  struct stat written {};
  ::stat(out.c_str(), &written);
  ::unlink(out.c_str());
  state.counters["records_per_s"] = program.Store.Count() / lastSeconds;
  state.counters["seconds"] = lastSeconds;
  state.counters["file_MB"] = written.st_size / 1e6;
}
BENCHMARK(BM_DataTableFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DataTableFormat(benchmark::State& state) {
  const orvilex::LoadState& program = DecodedState();
  const orvilex::FieldTexts captions = orvilex::CatalogueCaptions();
  const orvilex::FieldTexts units = orvilex::CatalogueUnits();
  double lastSeconds = 0;
  for (auto _ : state) {
    CountingSink sink;
    const auto start = std::chrono::steady_clock::now();
    orvilex::WriteDataTable(sink, captions, units, program.Store);
    const auto stop = std::chrono::steady_clock::now();
    lastSeconds = Seconds(start, stop);
    state.SetIterationTime(lastSeconds);
    benchmark::DoNotOptimize(sink.last);
  }
  state.counters["records_per_s"] = program.Store.Count() / lastSeconds;
}
BENCHMARK(BM_DataTableFormat)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LineProtocolFile(benchmark::State& state) {
  const orvilex::LoadState& program = DecodedState();
  const std::string out = Log().directory + "/pass.lp";
  const orvilex::FieldTexts captions = orvilex::CatalogueCaptions();
  const std::vector<orvilex::LoadSource> sources{{1, "pass.kss"}};
  double lastSeconds = 0;
  for (auto _ : state) {
    ::unlink(out.c_str());
    orvilex::LineProtocolCounts counts;
    const auto start = std::chrono::steady_clock::now();
    const orvilex::Status written = orvilex::WriteFileAtomically(out, [&](orvilex::ByteSink& sink) {
      counts = orvilex::WriteLineProtocol(sink, orvilex::kDefaultMeasurement, captions,
                                          program.Store, sources);
    });
    const auto stop = std::chrono::steady_clock::now();
    lastSeconds = Seconds(start, stop);
    state.SetIterationTime(lastSeconds);
    if (!written.Ok()) {
      state.SkipWithError(("the line protocol could not be written: " + written.Error).c_str());
      break;
    }
    if (counts.Points != FramePairs()) {
      state.SkipWithError("not every record became a point");
      break;
    }
  }
  struct stat written {};
  ::stat(out.c_str(), &written);
  ::unlink(out.c_str());
  state.counters["records_per_s"] = program.Store.Count() / lastSeconds;
  state.counters["seconds"] = lastSeconds;
  state.counters["file_MB"] = written.st_size / 1e6;
}
BENCHMARK(BM_LineProtocolFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LineProtocolFormat(benchmark::State& state) {
  const orvilex::LoadState& program = DecodedState();
  const orvilex::FieldTexts captions = orvilex::CatalogueCaptions();
  const std::vector<orvilex::LoadSource> sources{{1, "pass.kss"}};
  double lastSeconds = 0;
  for (auto _ : state) {
    CountingSink sink;
    const auto start = std::chrono::steady_clock::now();
    orvilex::WriteLineProtocol(sink, orvilex::kDefaultMeasurement, captions, program.Store,
                               sources);
    const auto stop = std::chrono::steady_clock::now();
    lastSeconds = Seconds(start, stop);
    state.SetIterationTime(lastSeconds);
    benchmark::DoNotOptimize(sink.last);
  }
  state.counters["records_per_s"] = program.Store.Count() / lastSeconds;
}
BENCHMARK(BM_LineProtocolFormat)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WcLines(benchmark::State& state) {
  orvilex::bench::TimeWcLines(state, Log().path, Log().bytes);
}
BENCHMARK(BM_WcLines)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
