// The main window at 1 000 000 records, offscreen:
//   BM_CoreDecode     the core alone decoding the benchmark log (the yardstick)
//   BM_WindowOpen     the open command on the same log until the chart of
//                     field 17 has been painted; also the resident memory
//   BM_SelectField    one field selection, chart redraw and repaint included
//   BM_NavigatorStep  one step of the navigator, repaint included
//   BM_OpenOneFile / BM_OpenManyFiles  the same 76 000 records opened from one
//                     log and from 2 000 logs of 38 records each
// After the runs a summary compares the medians with the targets: open at
// most 3 times the core's decode, selection at most 50 ms, a step at most
// 5 ms, at most 1.5 KB resident per record, and many files at most 4 times one
// file of the same records (each file is still opened, sniffed and yielded
// for; the chart is no longer redrawn after each).
//
//   QT_QPA_PLATFORM=offscreen window_bench [--benchmark_repetitions=5]
//   ORVILEX_BENCH_PAIRS=100000 window_bench     a smaller log, for a quick look
//   ORVILEX_BENCH_LOG=PATH ORVILEX_BENCH_PAIRS=N window_bench
//                                               an existing log of
//                                               orvilex-make-bench-log PATH N

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_log.h"
#include "bench_timing.h"
#include "process_status.h"
#include "ui/form1.h"
#include "ui/history_chart.h"
#include "ui/program_state.h"
#include "ui/qt_platform_services.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string g_logPath;
std::uint64_t g_pairs = 1000000;

std::vector<double> g_coreSeconds, g_openSeconds, g_selectSeconds, g_stepSeconds;
std::vector<double> g_oneFileSeconds, g_manyFilesSeconds;
std::vector<std::string> g_smallLogs;  // 2 000 logs of 38 records
std::string g_sameRecordsLog;          // their records in one log
std::vector<double> g_rssPerRecord;

using orvilex::bench::Seconds;

// Resident set size of this process in bytes.
double ResidentBytes() { return orvilex::bench::StatusKilobytes("VmRSS:") * 1024.0; }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Settle() {
  QCoreApplication::processEvents();
  malloc_trim(0);
}

// A loaded window kept for the selection and navigation benchmarks.
struct LoadedWindow {
  LoadedWindow() : form(state, services) {
    form.show();
    QCoreApplication::processEvents();
    form.OpenLogFiles({g_logPath});
    QCoreApplication::processEvents();
  }
  orvilex::ProgramState state;
  orvilex::QtPlatformServices services;
  orvilex::Form1 form;
};
std::unique_ptr<LoadedWindow> g_loaded;

LoadedWindow& Loaded() {
  if (!g_loaded) g_loaded = std::make_unique<LoadedWindow>();
  return *g_loaded;
}

void BM_CoreDecode(benchmark::State& st) {
  g_loaded.reset();
  for (auto _ : st) {
    auto core = std::make_unique<orvilex::ProgramState>();
    const auto t0 = Clock::now();
    const orvilex::DecodeResult result = core->Decoder.DecodeKissLog(g_logPath);
    const auto t1 = Clock::now();
    st.SetIterationTime(Seconds(t0, t1));
    g_coreSeconds.push_back(Seconds(t0, t1));
    st.counters["records"] = static_cast<double>(result.Records);
    core.reset();
    Settle();
  }
}

void BM_WindowOpen(benchmark::State& st) {
  g_loaded.reset();
  Settle();
  for (auto _ : st) {
    auto state = std::make_unique<orvilex::ProgramState>();
    orvilex::QtPlatformServices services;
    auto form = std::make_unique<orvilex::Form1>(*state, services);
    form->show();
    QCoreApplication::processEvents();
    const auto t0 = Clock::now();
    form->OpenLogFiles({g_logPath});
    form->MSChart1->repaint();
    QCoreApplication::processEvents();
    const auto t1 = Clock::now();
    st.SetIterationTime(Seconds(t0, t1));
    g_openSeconds.push_back(Seconds(t0, t1));
    const double records = state->Store.Count();
    const double perRecord = records > 0 ? ResidentBytes() / records : 0;
    g_rssPerRecord.push_back(perRecord);
    st.counters["records"] = records;
    st.counters["rss_bytes_per_record"] = perRecord;
    form.reset();
    state.reset();
    Settle();
  }
}

void BM_SelectField(benchmark::State& st) {
  LoadedWindow& w = Loaded();
  int field = 17;
  for (auto _ : st) {
    field = field == 44 ? 17 : field + 1;
    const auto t0 = Clock::now();
    w.form.Option1_Click(field);
    w.form.MSChart1->repaint();
    QCoreApplication::processEvents();
    const auto t1 = Clock::now();
    st.SetIterationTime(Seconds(t0, t1));
    g_selectSeconds.push_back(Seconds(t0, t1));
  }
  st.counters["records"] = w.state.Store.Count();
}

void BM_NavigatorStep(benchmark::State& st) {
  LoadedWindow& w = Loaded();
  QScrollBar* bar = w.form.HScroll1;
  int value = bar->maximum() / 2;
  bar->setValue(value);
  QCoreApplication::processEvents();
  for (auto _ : st) {
    value = value >= bar->maximum() ? 1 : value + 1;
    const auto t0 = Clock::now();
    bar->setValue(value);
    QCoreApplication::processEvents();
    const auto t1 = Clock::now();
    st.SetIterationTime(Seconds(t0, t1));
    g_stepSeconds.push_back(Seconds(t0, t1));
  }
}

// Opens paths in a fresh window until the chart has been painted.
double OpenSeconds(const std::vector<std::string>& paths) {
  orvilex::ProgramState state;
  orvilex::QtPlatformServices services;
  orvilex::Form1 form(state, services);
  form.show();
  QCoreApplication::processEvents();
  const auto t0 = Clock::now();
  form.OpenLogFiles(paths);
  form.MSChart1->repaint();
  QCoreApplication::processEvents();
  return Seconds(t0, Clock::now());
}

void BM_OpenOneFile(benchmark::State& st) {
  g_loaded.reset();
  for (auto _ : st) {
    const double s = OpenSeconds({g_sameRecordsLog});
    st.SetIterationTime(s);
    g_oneFileSeconds.push_back(s);
  }
}

void BM_OpenManyFiles(benchmark::State& st) {
  g_loaded.reset();
  for (auto _ : st) {
    const double s = OpenSeconds(g_smallLogs);
    st.SetIterationTime(s);
    g_manyFilesSeconds.push_back(s);
  }
}

BENCHMARK(BM_CoreDecode)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowOpen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectField)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavigatorStep)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenOneFile)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenManyFiles)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

const char* Verdict(bool ok) { return ok ? "target met" : "TARGET MISSED"; }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Large blocks always come from mmap, so a freed store goes back to the
  // system and each memory reading sees one load only.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  QApplication app(argc, argv);
  if (const char* pairs = std::getenv("ORVILEX_BENCH_PAIRS"))
    g_pairs = std::strtoull(pairs, nullptr, 10);

  const char* existing = std::getenv("ORVILEX_BENCH_LOG");
  std::uint64_t bytes = 0;
  if (existing) {
    g_logPath = existing;
    std::ifstream log(g_logPath, std::ios::binary | std::ios::ate);
    if (log) bytes = static_cast<std::uint64_t>(log.tellg());
  } else {
    g_logPath =
        (QDir::tempPath() +
         QStringLiteral("/orvilex-window-bench-%1.kss").arg(QCoreApplication::applicationPid()))
            .toStdString();
    bytes = orvilex::bench::WriteBenchLog(g_logPath, g_pairs);
  }
  if (bytes == 0) {
    std::perror(g_logPath.c_str());
    return 1;
  }
  std::printf("benchmark log: %llu frame pairs, %.1f MB\n",
              static_cast<unsigned long long>(g_pairs), bytes / 1e6);

  const std::string smallDir =
      (QDir::tempPath() +
       QStringLiteral("/orvilex-window-bench-files-%1").arg(QCoreApplication::applicationPid()))
          .toStdString();
  QDir().mkpath(QString::fromStdString(smallDir));
  for (int i = 0; i < 2000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/pass%04d.kss", i);
    g_smallLogs.push_back(smallDir + name);
    orvilex::bench::WriteBenchLog(g_smallLogs.back(), 38);
  }
  g_sameRecordsLog = smallDir + "/all.kss";
  orvilex::bench::WriteBenchLog(g_sameRecordsLog, 38 * 2000);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_loaded.reset();
  if (!existing) std::remove(g_logPath.c_str());
  QDir(QString::fromStdString(smallDir)).removeRecursively();

  const double core = Median(g_coreSeconds);
  const double open = Median(g_openSeconds);
  const double select = Median(g_selectSeconds) * 1000;
  const double step = Median(g_stepSeconds) * 1000;
  const double rss = Median(g_rssPerRecord);
  std::printf("\n== Window medians (%llu records)\n", static_cast<unsigned long long>(g_pairs));
  std::printf("core alone, decode              %9.3f s\n", core);
  std::printf("window, open until charted      %9.3f s   %.2f x core   target <= 3 x: %s\n", open,
              core > 0 ? open / core : 0, Verdict(core > 0 && open <= 3 * core));
  std::printf("select a field, redraw included %9.2f ms  target <= 50 ms: %s\n", select,
              Verdict(select <= 50));
  std::printf("one navigator step              %9.3f ms  target <= 5 ms: %s\n", step,
              Verdict(step <= 5));
  std::printf("resident memory per record      %9.0f bytes target <= 1536: %s\n", rss,
              Verdict(rss <= 1536));
  const double one = Median(g_oneFileSeconds);
  const double many = Median(g_manyFilesSeconds);
  std::printf("2 000 files vs one of the same  %9.3f s   %.2f x one file   target <= 4 x: %s\n",
              many, one > 0 ? many / one : 0, Verdict(one > 0 && many <= 4 * one));
  return 0;
}
