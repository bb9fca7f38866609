#pragma once
// The probes' reading of their own resident memory.

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvilex::bench {

// A "VmHWM:" or "VmRSS:" line of /proc/self/status, in kB; -1 when missing.
inline long StatusKilobytes(const char* key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long value = -1;
  const std::size_t keyLength = std::strlen(key);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, key, keyLength) == 0) {
      value = std::strtol(line + keyLength, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return value;
}

}  // namespace orvilex::bench
