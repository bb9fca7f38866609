// Cost of charting a field: DrawHistory followed by a full paint of the chart
// at its size in the main window, for 100, 100 000 and 1 000 000 records.
// "Paint" repaints data that is already charted (what a resize-free repaint,
// a hover or an expose costs); "DrawAndPaint" is a field selection.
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
    for (int i = 1; i <= count; ++i) {
      noise = noise * 1103515245u + 12345u;
      for (int f = 0; f < orvilex::kFieldCount; ++f) values[f] = f + i * 0.001;
      values[kField] = 20.0 + 15.0 * std::sin(i * 6.283185307179586 / count) + ((noise >> 16) % 100) * 0.01;
      store->Append("2024-03-01 12:34:56.789 UTC", 0, 0, 0, values.data());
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
  chart.DrawHistory(store, kField, bars);
  chart.grab();
  for (auto _ : state) {
    QPixmap image = chart.grab();
    benchmark::DoNotOptimize(image);
  }
}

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
