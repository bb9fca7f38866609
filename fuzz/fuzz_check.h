#pragma once
// What a fuzz target checks: a broken rule stops the run at once, with the
// rule named, so libFuzzer keeps the input that broke it.

#include <cstdio>

#define FUZZ_CHECK(condition)                                                       \
  do {                                                                              \
    if (!(condition)) {                                                             \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, \
                   __LINE__);                                                       \
      __builtin_trap();                                                             \
    }                                                                               \
  } while (0)
