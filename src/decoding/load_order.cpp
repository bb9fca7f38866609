/*
 * Sorts paths by comparing them byte by byte with ASCII capitals folded, whatever the locale.
 */
#include "decoding/load_order.h"

#include <algorithm>

namespace orvilex {
namespace {
unsigned char Folded(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}
}  // namespace

bool LogPathLess(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = Folded(a[i]);
    const unsigned char y = Folded(b[i]);
    if (x != y) return x < y;
  }
  // One folded path begins the other: the shorter goes first, "a" before "A.log".
  if (a.size() != b.size()) return a.size() < b.size();
  // Only case differs here, so raw bytes decide ("A.log" before "a.log") and only identical paths
  // tie.
  return a < b;
}

void SortLogPaths(std::vector<std::string>& paths) {
  std::stable_sort(paths.begin(), paths.end(), LogPathLess);
}

}  // namespace orvilex
