// Speed and memory of the core on a long log: 1 000 000 telemetry frames,
// each after its own time-stamp frame (about 220 MB), generated once per
// process into a temporary directory.
//
//   Decode        DecodeKissLog into a RecordStore and a RawFrameLog (MB/s)
//   PeakMemory    resident memory per record of store + raw log, measured in
//                 a separate process (orvilex-memory-probe) from VmHWM
//   CsvFile       the CSV table of all records written to a file (records/s)
//   CsvFormat     the same bytes into a sink that drops them (formatting only)
//   DataTableFile the data table (RFC 4180, shortest round-trip numbers) of
//                 all records written to a file (records/s)
//   LineProtocolFile  InfluxDB line protocol of all records to a file (records/s)
//   DataTableFormat, LineProtocolFormat  the same into a sink that drops them
//   WcLines       `wc -l` on the same log: the cost of just reading it
//
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true;
// the figures to read are the counters of the _median rows.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_log.h"
#include "decoding/load_state.h"
#include "export/csv_table.h"
#include "export/data_table.h"
#include "export/file_writer.h"
#include "export/line_protocol.h"

namespace {

constexpr std::uint64_t kFramePairs = 1000000;

struct BenchLog {
  std::string directory;
  std::string path;
  std::uint64_t bytes = 0;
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
    l->bytes = orvilex::bench::WriteBenchLog(l->path, kFramePairs);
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
  ::unlink(l.path.c_str());
  ::unlink((l.directory + "/pass.csv").c_str());
  ::unlink((l.directory + "/pass.data.csv").c_str());
  ::unlink((l.directory + "/pass.lp").c_str());
  ::rmdir(l.directory.c_str());
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The log decoded once, for the export benchmarks.
const orvilex::LoadState& DecodedState() {
  static orvilex::LoadState* state = [] {
    auto* s = new orvilex::LoadState;
    s->Decoder.DecodeKissLog(Log().path);
    return s;
  }();
  return *state;
}

void BM_Decode(benchmark::State& state) {
  const BenchLog& log = Log();
  double lastSeconds = 0;
  for (auto _ : state) {
    auto program = std::make_unique<orvilex::LoadState>();
    const auto start = std::chrono::steady_clock::now();
    const orvilex::DecodeResult result = program->Decoder.DecodeKissLog(log.path);
    const auto stop = std::chrono::steady_clock::now();
    lastSeconds = Seconds(start, stop);
    state.SetIterationTime(lastSeconds);
    if (result.Records != kFramePairs || program->Store.Count() != static_cast<int>(kFramePairs) ||
        program->RawLog.LineCount() != kFramePairs) {
      state.SkipWithError("the log did not decode into 1 000 000 records");
      break;
    }
    benchmark::DoNotOptimize(program->Store.Value(static_cast<int>(kFramePairs), 85));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.bytes));
  state.counters["MB_per_s"] = log.bytes / 1e6 / lastSeconds;
  state.counters["seconds"] = lastSeconds;
  state.counters["log_MB"] = log.bytes / 1e6;
}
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
        records != static_cast<long>(kFramePairs)) {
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
    const orvilex::Status written = orvilex::WriteDataTableFile(out, captions, units, program.Store);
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
    if (counts.Points != kFramePairs) {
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
  const BenchLog& log = Log();
  const std::string command = "wc -l '" + log.path + "' >/dev/null";
  double lastSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto stop = std::chrono::steady_clock::now();
    lastSeconds = Seconds(start, stop);
    state.SetIterationTime(lastSeconds);
    if (status != 0) {
      state.SkipWithError("wc -l failed");
      break;
    }
  }
  state.counters["MB_per_s"] = log.bytes / 1e6 / lastSeconds;
  state.counters["seconds"] = lastSeconds;
}
BENCHMARK(BM_WcLines)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
