// Cost of charting a field: DrawHistory followed by a full paint of the chart
// at its size in the main window, for 100, 100 000 and 1 000 000 records.
// "Paint" repaints data that is already charted (what a resize-free repaint,
// a hover or an expose costs); "DrawAndPaint" is a field selection showing
// all records.
//
// The view at 1 000 000 records: one zoom step (in and out by turns), one
// pan step of a zoomed view, a pan step by reception time (the times are
// read once per load: "TimeAxisFirstView" is that first view), and a field
// selection with a zoom in place. Each is the step and the repaint after it.
//
// Runs offscreen: QT_QPA_PLATFORM defaults to "offscreen" here.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

#include "decoding/record_store.h"
#include "decoding/telemetry_record.h"
#include "decoding/time_stamp.h"
#include "ui/history_chart.h"

namespace {

using orvilex::HistoryChart;

constexpr int kField = 17;

// One store per size, filled once: a slow temperature swing with noise.
const orvilex::RecordStore& StoreOf(int count) {
  static std::map<int, std::unique_ptr<orvilex::RecordStore>> stores;
  auto& store = stores[count];
  if (!store) {
    store = std::make_unique<orvilex::RecordStore>();
    std::array<double, orvilex::kFieldCount> values{};
    unsigned noise = 12345;
    // Passes of 60 frames 10 s apart every 95 minutes, each frame with its
    // own time stamp, from 2024-03-01 on.
    const std::uint64_t start = 1709251200000;  // 2024-03-01 00:00 UTC
    for (int i = 1; i <= count; ++i) {
      noise = noise * 1103515245u + 12345u;
      for (int f = 0; f < orvilex::kFieldCount; ++f) values[f] = f + i * 0.001;
      values[kField] =
          20.0 + 15.0 * std::sin(i * 6.283185307179586 / count) + ((noise >> 16) % 100) * 0.01;
      const std::uint64_t at = start + (i - 1) / 60 * 95 * 60000ULL + (i - 1) % 60 * 10000ULL;
      store->Append(orvilex::FormatUtcMilliseconds(at), 0, 0, 0, values.data());
    }
  }
  return *store;
}

HistoryChart& Chart() {
  static HistoryChart* chart = [] {
    auto* c = new HistoryChart;
    c->resize(681, 289);  // the chart's place in Frame1
    return c;
  }();
  return *chart;
}

void DrawAndPaint(benchmark::State& state, bool bars) {
  const orvilex::RecordStore& store = StoreOf(static_cast<int>(state.range(0)));
  HistoryChart& chart = Chart();
  chart.StartNewLoad();
  for (auto _ : state) {
    chart.DrawHistory(store, kField, bars);
    QPixmap image = chart.grab();
    benchmark::DoNotOptimize(image);
  }
  state.counters["records"] = static_cast<double>(store.Count());
}

void Paint(benchmark::State& state, bool bars) {
  const orvilex::RecordStore& store = StoreOf(static_cast<int>(state.range(0)));
  HistoryChart& chart = Chart();
  chart.StartNewLoad();
  chart.DrawHistory(store, kField, bars);
  chart.grab();
  for (auto _ : state) {
    QPixmap image = chart.grab();
    benchmark::DoNotOptimize(image);
  }
}

// A view of half the records, zoomed in and out by turns around a point.
void ZoomStep(benchmark::State& state, bool bars) {
  const orvilex::RecordStore& store = StoreOf(static_cast<int>(state.range(0)));
  HistoryChart& chart = Chart();
  chart.StartNewLoad();
  chart.DrawHistory(store, kField, bars);
  chart.ShowRange(store.Count() / 4, store.Count() / 2);
  chart.grab();
  const int x = chart.Layout().plot.left() + chart.Layout().plot.width() / 3;
  bool in = true;
  for (auto _ : state) {
    chart.ZoomAt(x, in ? 1.25 : 0.8);
    in = !in;
    QPixmap image = chart.grab();
    benchmark::DoNotOptimize(image);
  }
  state.counters["in_view"] = static_cast<double>(chart.Layout().count);
}

// A view of a tenth of the records, moved a tenth of its width, back and forth.
void PanStep(benchmark::State& state, bool bars) {
  const orvilex::RecordStore& store = StoreOf(static_cast<int>(state.range(0)));
  HistoryChart& chart = Chart();
  chart.StartNewLoad();
  chart.DrawHistory(store, kField, bars);
  chart.ShowRange(store.Count() / 2, store.Count() / 10);
  chart.grab();
  int step = 0;
  for (auto _ : state) {
    chart.PanSteps(step++ % 8 < 4 ? 1 : -1);
    QPixmap image = chart.grab();
    benchmark::DoNotOptimize(image);
  }
  state.counters["in_view"] = static_cast<double>(chart.Layout().count);
}

// By reception time: every record in view, then zoomed to a third and panned.
void TimeAxisStep(benchmark::State& state, bool bars) {
  const orvilex::RecordStore& store = StoreOf(static_cast<int>(state.range(0)));
  HistoryChart& chart = Chart();
  chart.StartNewLoad();
  chart.DrawHistory(store, kField, bars);
  chart.SetTimeAxis(true);
  chart.grab();
  const int x = chart.Layout().plot.left() + chart.Layout().plot.width() / 2;
  chart.ZoomAt(x, 3);
  int step = 0;
  for (auto _ : state) {
    chart.PanSteps(step++ % 8 < 4 ? 1 : -1);
    QPixmap image = chart.grab();
    benchmark::DoNotOptimize(image);
  }
  state.counters["in_view"] = static_cast<double>(chart.Layout().count);
  chart.SetTimeAxis(false);
}

// The first view by reception time after a load: every time stamp is read.
void TimeAxisFirstView(benchmark::State& state) {
  const orvilex::RecordStore& store = StoreOf(static_cast<int>(state.range(0)));
  HistoryChart& chart = Chart();
  for (auto _ : state) {
    chart.StartNewLoad();
    chart.DrawHistory(store, kField, true);
    chart.SetTimeAxis(true);
    QPixmap image = chart.grab();
    benchmark::DoNotOptimize(image);
    chart.SetTimeAxis(false);
  }
}

// Selecting another field while a third of the records is in view.
void FieldSwitchZoomed(benchmark::State& state, bool bars) {
  const orvilex::RecordStore& store = StoreOf(static_cast<int>(state.range(0)));
  HistoryChart& chart = Chart();
  chart.StartNewLoad();
  chart.DrawHistory(store, kField, bars);
  chart.ShowRange(store.Count() / 3, store.Count() / 3);
  int field = kField;
  for (auto _ : state) {
    field = field == kField ? kField + 1 : kField;
    chart.DrawHistory(store, field, bars);
    QPixmap image = chart.grab();
    benchmark::DoNotOptimize(image);
  }
  state.counters["in_view"] = static_cast<double>(chart.Layout().count);
}

void BM_ZoomStepBars(benchmark::State& state) { ZoomStep(state, true); }
void BM_ZoomStepLine(benchmark::State& state) { ZoomStep(state, false); }
void BM_PanStepBars(benchmark::State& state) { PanStep(state, true); }
void BM_PanStepLine(benchmark::State& state) { PanStep(state, false); }
void BM_TimeAxisStepBars(benchmark::State& state) { TimeAxisStep(state, true); }
void BM_TimeAxisStepLine(benchmark::State& state) { TimeAxisStep(state, false); }
void BM_TimeAxisFirstView(benchmark::State& state) { TimeAxisFirstView(state); }
void BM_FieldSwitchZoomedBars(benchmark::State& state) { FieldSwitchZoomed(state, true); }
void BM_FieldSwitchZoomedLine(benchmark::State& state) { FieldSwitchZoomed(state, false); }

void BM_DrawAndPaintBars(benchmark::State& state) { DrawAndPaint(state, true); }
void BM_DrawAndPaintLine(benchmark::State& state) { DrawAndPaint(state, false); }
void BM_PaintBars(benchmark::State& state) { Paint(state, true); }
void BM_PaintLine(benchmark::State& state) { Paint(state, false); }

// 600 rows is about the most the chart draws one by one (the plot is about
// 640 pixels wide); above that it draws per pixel column.
#define CHART_SIZES Arg(100)->Arg(600)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_DrawAndPaintBars)->CHART_SIZES;
BENCHMARK(BM_DrawAndPaintLine)->CHART_SIZES;
BENCHMARK(BM_PaintBars)->CHART_SIZES;
BENCHMARK(BM_PaintLine)->CHART_SIZES;
#define VIEW_SIZE Arg(1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ZoomStepBars)->VIEW_SIZE;
BENCHMARK(BM_ZoomStepLine)->VIEW_SIZE;
BENCHMARK(BM_PanStepBars)->VIEW_SIZE;
BENCHMARK(BM_PanStepLine)->VIEW_SIZE;
BENCHMARK(BM_TimeAxisStepBars)->VIEW_SIZE;
BENCHMARK(BM_TimeAxisStepLine)->VIEW_SIZE;
BENCHMARK(BM_TimeAxisFirstView)->VIEW_SIZE;
BENCHMARK(BM_FieldSwitchZoomedBars)->VIEW_SIZE;
BENCHMARK(BM_FieldSwitchZoomedLine)->VIEW_SIZE;

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
