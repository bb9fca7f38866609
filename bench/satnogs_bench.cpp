// Speed and memory of SatNOGS frame exports as input: 1 000 000 telemetry
// frames of ZU1VOD, one every 10 s, as a frames table (about 391 MB) and as a
// telemetry API page of the same entries (about 600 MB), generated once per
// process into a temporary directory, beside the same frames as a KISS log.
//
//   SatnogsTable       a load of the table into a RecordStore and a RawFrameLog (MB/s)
//   SatnogsPage        the same for the page
//   SatnogsTableMemory peak resident memory of that load in a process of its own
//   SatnogsPageMemory  (orvilex-memory-probe), beside what the store and raw log
//                      of the same records take (the KISS log of the frames) plus
//                      the file's size
//   WcLinesTable       `wc -l` on the table: the cost of just reading it
//   WcLinesPage        `wc -l` on the page
//
// The JSON reader's choice: the page, and the same entries as a bare array,
// read into the frames a load decodes (json_page_readers.h) by the program's
// reader (simdjson) and, when the build found nlohmann-json, by nlohmann-json
// as a document and through its SAX interface:
//   JsonRead_<reader>_<page|array>    the file into frames (MB/s)
//   JsonMemory_<reader>_<page|array>  peak resident memory of that in a process
//                                     of its own (orvilex-json-page-probe)
// Every reader's frames are checked against the entries written.
//
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true;
// the figures to read are the counters of the _median rows. With
// ORVILEX_SATNOGS_BENCH_DIR set, the files are written there and kept.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench_timing.h"
#include "decoding/input_decoder.h"
#include "decoding/load_state.h"
#include "decoding/received_frame_list.h"
#include "decoding/time_stamp.h"
#include "json_page_readers.h"
#include "support/kiss_log_writer.h"

namespace {

using orvilex::testing::Ax25Frame;
using orvilex::testing::KissLogWriter;

constexpr std::uint64_t kEntries = 1000000;
constexpr std::int64_t kStart = 1410170400000LL;  // 2014-09-08 10:00:00 UTC

struct BenchFiles {
  std::string directory, table, page, array, kiss;
  std::uint64_t tableBytes = 0, pageBytes = 0, arrayBytes = 0;
  std::uint64_t framesDigest = orvilex::bench::kEmptyDigest;  // of the frames written
};

void RemoveBenchFiles();

std::string Hex(const std::vector<std::uint8_t>& bytes, std::size_t from) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (std::size_t i = from; i < bytes.size(); ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

std::uint64_t Flush(std::FILE* f, std::string& text) {
  const std::uint64_t n = text.size();
  if (std::fwrite(text.data(), 1, n, f) != n) {
    std::perror("write");
    std::exit(1);
  }
  text.clear();
  return n;
}

// The four files of the same frames; counts drift a little from frame to
// frame, as a pass's telemetry does.
void WriteBenchFiles(BenchFiles& files) {
  std::FILE* table = std::fopen(files.table.c_str(), "wb");
  std::FILE* page = std::fopen(files.page.c_str(), "wb");
  std::FILE* array = std::fopen(files.array.c_str(), "wb");
  std::FILE* kiss = std::fopen(files.kiss.c_str(), "wb");
  if (!table || !page || !array || !kiss) {
    std::perror("bench files");
    std::exit(1);
  }
  std::vector<std::uint16_t> counts(80);
  for (int i = 0; i < 80; ++i) counts[i] = static_cast<std::uint16_t>(300 + 45 * i);
  std::uint32_t s = 2463534242u;
  std::string tableText,
      pageText = "{\"count\": 1000000, \"next\": null, \"previous\": null, \"results\": [\n",
      arrayText = "[\n";
  KissLogWriter log;
  for (std::uint64_t k = 0; k < kEntries; ++k) {
    for (auto& c : counts) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      c = static_cast<std::uint16_t>((c + (s >> 27) + 4096 - 16) % 4096);
    }
    Ax25Frame frame;
    orvilex::testing::TelemetryExtras extras;
    extras.SatelliteTime = static_cast<std::uint32_t>(7540 + 100 * k);
    frame.Info = KissLogWriter::TelemetryPayload(counts, extras);
    const std::vector<std::uint8_t> content = KissLogWriter::Ax25Content(frame);
    const std::string hex = Hex(content, 1);
    const std::string stamp =
        orvilex::FormatUtcMilliseconds(kStart + 10000 * static_cast<std::int64_t>(k));
    std::string iso = stamp.substr(0, 19);
    iso[10] = 'T';
    tableText += stamp.substr(0, 19) + "|" + hex + "\n";
    const std::string entry =
        std::string(k == 0 ? "" : ",\n") +
        "{\"sat_id\": \"DAVE-2014-034\", \"norad_cat_id\": 40000, \"transmitter\": "
        "\"UHF 437.505\", \"app_source\": \"network\", \"decoded\": \"\", \"frame\": \"" +
        hex + "\", \"observer\": \"ZS6KTS-KG33xx\", \"timestamp\": \"" + iso + "Z\"}";
    pageText += entry;
    arrayText += entry;
    orvilex::bench::AddToDigest(files.framesDigest, kStart + 10000 * static_cast<std::int64_t>(k),
                                k, content.data() + 1, content.size() - 1);
    log.TimeStampText(stamp).Ax25(frame);
    if (tableText.size() > (1 << 20)) {
      files.tableBytes += Flush(table, tableText);
      files.pageBytes += Flush(page, pageText);
      files.arrayBytes += Flush(array, arrayText);
      std::string bytes(log.Bytes().begin(), log.Bytes().end());
      Flush(kiss, bytes);
      log.Clear();
    }
  }
  pageText += "\n]}\n";
  arrayText += "\n]\n";
  files.tableBytes += Flush(table, tableText);
  files.pageBytes += Flush(page, pageText);
  files.arrayBytes += Flush(array, arrayText);
  std::string bytes(log.Bytes().begin(), log.Bytes().end());
  Flush(kiss, bytes);
  if (std::fclose(table) != 0 || std::fclose(page) != 0 || std::fclose(array) != 0 ||
      std::fclose(kiss) != 0) {
    std::perror("bench files");
    std::exit(1);
  }
}

const BenchFiles& Files() {
  static BenchFiles* files = [] {
    auto* f = new BenchFiles;
    const char* keep = std::getenv("ORVILEX_SATNOGS_BENCH_DIR");
    if (keep && *keep) {
      f->directory = keep;
    } else {
      const char* tmp = std::getenv("TMPDIR");
      std::string pattern =
          std::string(tmp && *tmp ? tmp : "/tmp") + "/orvilex-satnogs-bench-XXXXXX";
      if (!::mkdtemp(&pattern[0])) {
        std::perror("mkdtemp");
        std::exit(1);
      }
      f->directory = pattern;
      std::atexit(RemoveBenchFiles);
    }
    f->table = f->directory + "/frames.csv";
    f->page = f->directory + "/telemetry.json";
    f->array = f->directory + "/telemetry-array.json";
    f->kiss = f->directory + "/frames.kss";
    WriteBenchFiles(*f);
    return f;
  }();
  return *files;
}

void RemoveBenchFiles() {
  const BenchFiles& f = Files();
  for (const std::string& path : {f.table, f.page, f.array, f.kiss}) ::unlink(path.c_str());
  ::rmdir(f.directory.c_str());
}

using orvilex::bench::Seconds;

void Decode(benchmark::State& state, const std::string& path, std::uint64_t bytes) {
  double lastSeconds = 0;
  for (auto _ : state) {
    auto program = std::make_unique<orvilex::LoadState>();
    const auto start = std::chrono::steady_clock::now();
    const orvilex::DecodeResult result = orvilex::DecodeInput(program->Decoder, path);
    const auto stop = std::chrono::steady_clock::now();
    lastSeconds = Seconds(start, stop);
    state.SetIterationTime(lastSeconds);
    if (result.Records != kEntries || program->Store.Count() != static_cast<int>(kEntries) ||
        program->RawLog.LineCount() != kEntries) {
      state.SkipWithError("the export did not decode into 1 000 000 records");
      break;
    }
    benchmark::DoNotOptimize(program->Store.Value(static_cast<int>(kEntries), 85));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["MB_per_s"] = bytes / 1e6 / lastSeconds;
  state.counters["seconds"] = lastSeconds;
  state.counters["file_MB"] = bytes / 1e6;
}

void BM_SatnogsTable(benchmark::State& state) { Decode(state, Files().table, Files().tableBytes); }
BENCHMARK(BM_SatnogsTable)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SatnogsPage(benchmark::State& state) { Decode(state, Files().page, Files().pageBytes); }
BENCHMARK(BM_SatnogsPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first line a probe printed; false when it printed none or failed.
bool ProbeLine(const std::string& command, char (&line)[512]) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  line[0] = 0;
  const bool got = pipe && std::fgets(line, sizeof line, pipe);
  const int status = pipe ? ::pclose(pipe) : -1;
  return got && status == 0;
}

// Runs probe once an iteration, timing it; error when it fails.
template <typename Probe>
void TimeProbe(benchmark::State& state, const Probe& probe, const char* error) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = probe();
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(Seconds(start, stop));
    if (!ok) {
      state.SkipWithError(error);
      break;
    }
  }
}

// Peak resident memory above the empty program of a load of path, in bytes.
bool PeakOfLoad(const std::string& path, double& peakBytes) {
  char line[512];
  long records = 0, emptyKb = 0, peakKb = 0;
  double perRecord = 0;
  if (!ProbeLine(std::string("'") + ORVILEX_MEMORY_PROBE + "' '" + path + "'", line) ||
      std::sscanf(line, "records=%ld empty_kb=%ld peak_kb=%ld bytes_per_record=%lf", &records,
                  &emptyKb, &peakKb, &perRecord) != 4 ||
      records != static_cast<long>(kEntries)) {
    return false;
  }
  peakBytes = (peakKb - emptyKb) * 1024.0;
  return true;
}

void Memory(benchmark::State& state, const std::string& path, std::uint64_t bytes) {
  double peak = 0, store = 0;
  TimeProbe(
      state, [&] { return PeakOfLoad(path, peak) && PeakOfLoad(Files().kiss, store); },
      "orvilex-memory-probe failed");
  // The target: no more than the store's bytes per record plus the file.
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["store_bytes_per_record"] = store / kEntries;
  state.counters["target_MB"] = (store + bytes) / 1e6;
  state.counters["peak_over_target"] = peak / (store + bytes);
}

void BM_SatnogsTableMemory(benchmark::State& state) {
  Memory(state, Files().table, Files().tableBytes);
}
BENCHMARK(BM_SatnogsTableMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SatnogsPageMemory(benchmark::State& state) {
  Memory(state, Files().page, Files().pageBytes);
}
BENCHMARK(BM_SatnogsPageMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WcLinesTable(benchmark::State& state) {
  orvilex::bench::TimeWcLines(state, Files().table, Files().tableBytes);
}
BENCHMARK(BM_WcLinesTable)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WcLinesPage(benchmark::State& state) {
  orvilex::bench::TimeWcLines(state, Files().page, Files().pageBytes);
}
BENCHMARK(BM_WcLinesPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The frames of a page read by one JSON reader.
void JsonRead(benchmark::State& state, orvilex::bench::JsonReader reader, const std::string& path,
              std::uint64_t bytes) {
  double lastSeconds = 0;
  for (auto _ : state) {
    auto frames = std::make_unique<orvilex::ReceivedFrameList>();
    const auto start = std::chrono::steady_clock::now();
    const bool read = orvilex::bench::ReadPageWith(reader, path, *frames);
    const auto stop = std::chrono::steady_clock::now();
    lastSeconds = Seconds(start, stop);
    state.SetIterationTime(lastSeconds);
    if (!read || frames->Frames().size() != kEntries || frames->Skipped() != 0 ||
        orvilex::bench::FramesDigest(*frames) != Files().framesDigest) {
      state.SkipWithError("the page did not read into the 1 000 000 frames written");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["MB_per_s"] = bytes / 1e6 / lastSeconds;
  state.counters["seconds"] = lastSeconds;
  state.counters["file_MB"] = bytes / 1e6;
}

// Peak resident memory above the empty program of a page read by one JSON
// reader in a process of its own, in bytes; false when it failed or its
// frames are not those written.
bool PeakOfJsonRead(orvilex::bench::JsonReader reader, const std::string& path, double& peakBytes) {
  const std::string command = std::string("'") + ORVILEX_JSON_PAGE_PROBE + "' " +
                              orvilex::bench::JsonReaderName(reader) + " '" + path + "'";
  char line[512];
  unsigned long long frames = 0, skipped = 0, digest = 0;
  long emptyKb = 0, peakKb = 0;
  if (!ProbeLine(command, line) ||
      std::sscanf(line, "frames=%llu skipped=%llu digest=%llx empty_kb=%ld peak_kb=%ld", &frames,
                  &skipped, &digest, &emptyKb, &peakKb) != 5 ||
      frames != kEntries || skipped != 0 || digest != Files().framesDigest) {
    return false;
  }
  peakBytes = (peakKb - emptyKb) * 1024.0;
  return true;
}

void JsonMemory(benchmark::State& state, orvilex::bench::JsonReader reader, const std::string& path,
                std::uint64_t bytes) {
  double peak = 0;
  TimeProbe(
      state, [&] { return PeakOfJsonRead(reader, path, peak); },
      "orvilex-json-page-probe failed or read other frames");
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["file_MB"] = bytes / 1e6;
  state.counters["peak_over_file"] = peak / bytes;
}

// JsonRead_<reader>_<form> and JsonMemory_<reader>_<form> for every reader
// the build has, both forms of a page.
[[maybe_unused]] const bool kJsonBenchmarks = [] {
  struct Form {
    const char* Name;
    const std::string& (*Path)();
    std::uint64_t (*Bytes)();
  };
  static const Form kForms[] = {
      {"page", []() -> const std::string& { return Files().page; },
       [] { return Files().pageBytes; }},
      {"array", []() -> const std::string& { return Files().array; },
       [] { return Files().arrayBytes; }},
  };
  using Measure =
      void (*)(benchmark::State&, orvilex::bench::JsonReader, const std::string&, std::uint64_t);
  static const std::pair<const char*, Measure> kMeasures[] = {{"BM_JsonRead", JsonRead},
                                                              {"BM_JsonMemory", JsonMemory}};
  for (orvilex::bench::JsonReader reader : orvilex::bench::AvailableJsonReaders()) {
    for (const Form& form : kForms) {
      for (const auto& [name, measure] : kMeasures) {
        const std::string full =
            std::string(name) + "_" + orvilex::bench::JsonReaderName(reader) + "_" + form.Name;
        benchmark::RegisterBenchmark(full.c_str(),
                                     [reader, &form, measure = measure](benchmark::State& state) {
                                       measure(state, reader, form.Path(), form.Bytes());
                                     })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
