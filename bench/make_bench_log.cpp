// Writes the benchmark log: orvilex-make-bench-log PATH [PAIRS]
// (PAIRS time-stamp + telemetry frame pairs, 1 000 000 by default).

#include <cstdio>
#include <cstdlib>

#include "bench_log.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: orvilex-make-bench-log PATH [PAIRS]\n");
    return 2;
  }
  const unsigned long long pairs = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 1000000ull;
  const std::uint64_t bytes = orvilex::bench::WriteBenchLog(argv[1], pairs);
  if (bytes == 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%s: %llu frame pairs, %llu bytes\n", argv[1], pairs,
              static_cast<unsigned long long>(bytes));
  return 0;
}
