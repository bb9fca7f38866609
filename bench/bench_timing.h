#pragma once
// Timing shared by the benchmarks: seconds between two clock readings, and a
// shell command (wc -l, dd) timed as a benchmark's manual iteration time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace orvilex::bench {

inline double Seconds(std::chrono::steady_clock::time_point a,
                      std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Runs command once per iteration (after before(), not timed), sets the
// iteration time, and gives the seconds of the last run; stops the
// benchmark with "<what> failed" when the command does.
inline double TimeCommand(benchmark::State& state, const std::string& command, const char* what,
                          const std::function<void()>& before = {}) {
  double lastSeconds = 0;
  for (auto _ : state) {
    if (before) before();
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto stop = std::chrono::steady_clock::now();
    lastSeconds = Seconds(start, stop);
    state.SetIterationTime(lastSeconds);
    if (status != 0) {
      state.SkipWithError((std::string(what) + " failed").c_str());
      break;
    }
  }
  return lastSeconds;
}

// Lines of a file counted by wc -l: what reading it costs on this machine.
inline void TimeWcLines(benchmark::State& state, const std::string& path, std::uint64_t bytes) {
  const double seconds = TimeCommand(state, "wc -l '" + path + "' >/dev/null", "wc -l");
  state.counters["MB_per_s"] = bytes / 1e6 / seconds;
  state.counters["seconds"] = seconds;
}

}  // namespace orvilex::bench
