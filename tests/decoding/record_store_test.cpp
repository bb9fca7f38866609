// The store of records of one load, and the order files are decoded in.

#include "decoding/record_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "decoding/large_block.h"
#include "decoding/load_order.h"

namespace orvilex {
namespace {

std::array<double, kFieldCount> ValuesOf(int n) {
  std::array<double, kFieldCount> v{};
  for (int i = 0; i < kFieldCount; ++i) v[i] = n * 1000.0 + i;
  return v;
}

TEST(RecordStoreTest, AppendsAndReadsBack) {
  RecordStore store;
  EXPECT_EQ(store.Count(), 0);
  const int count = 5000;  // more than one chunk of storage
  for (int n = 1; n <= count; ++n) {
    const std::string stamp = "S" + std::to_string(n / 1000);
    store.Append(stamp, n + 0.5, -n, 3, ValuesOf(n).data());
  }
  ASSERT_EQ(store.Count(), count);
  for (int n : {1, 2047, 2048, 2049, 4096, 4097, count}) {
    const TelemetryRecord r = store.Record(n);
    EXPECT_EQ(r.Timestamp, "S" + std::to_string(n / 1000)) << n;
    EXPECT_EQ(r.StampValue1, n + 0.5);
    EXPECT_EQ(r.StampValue2, -n);
    EXPECT_EQ(r.StampValue3, 3.0);
    EXPECT_EQ(r.Values, ValuesOf(n));
    EXPECT_EQ(store.Value(n, 85), n * 1000.0 + 85);
    EXPECT_EQ(store.Values(n)[17], n * 1000.0 + 17);
    EXPECT_EQ(store.StampValue(n, 2), -n);
  }
  std::vector<double> seen;
  int expectedN = 1;
  bool ordered = true;
  store.ForEachValue(17, [&](int n, double v) {
    ordered = ordered && n == expectedN++;
    seen.push_back(v);
  });
  EXPECT_TRUE(ordered);
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(seen[2048], 2049 * 1000.0 + 17);
  EXPECT_EQ(seen.back(), count * 1000.0 + 17);
}

TEST(RecordStoreTest, AppendsWholeRecords) {
  RecordStore store;
  store.Append("2014-09-08 10:21:33.120 UTC", 1, 0, 0, ValuesOf(7).data());
  EXPECT_EQ(store.Count(), 1);
  EXPECT_EQ(store.Timestamp(1), "2014-09-08 10:21:33.120 UTC");
  EXPECT_EQ(store.StampValue(1, 1), 1.0);
  EXPECT_EQ(store.Record(1).Values, ValuesOf(7));
}

TEST(RecordStoreTest, NothingOutsideOneToCount) {
  RecordStore store;
  store.Append("A", 1, 2, 3, ValuesOf(1).data());
  store.Append("B", 1, 2, 3, ValuesOf(2).data());
  store.Clear();
  EXPECT_EQ(store.Count(), 0);
  // Nothing of the earlier load shows through.
  for (int n : {-1, 0, 1, 2, 3}) {
    EXPECT_FALSE(store.Contains(n));
    EXPECT_EQ(store.Values(n), nullptr) << n;
    EXPECT_EQ(store.Timestamp(n), "") << n;
    EXPECT_EQ(store.Value(n, 0), 0.0) << n;
    const TelemetryRecord r = store.Record(n);
    EXPECT_EQ(r.Timestamp, "");
    EXPECT_EQ(r.Values, (std::array<double, kFieldCount>{}));
  }
  int calls = 0;
  store.ForEachValue(0, [&](int, double) { ++calls; });
  EXPECT_EQ(calls, 0);

  store.Append("C", 0, 0, 0, ValuesOf(3).data());
  EXPECT_EQ(store.Count(), 1);
  EXPECT_EQ(store.Timestamp(1), "C");
  EXPECT_EQ(store.Value(1, 0), 3000.0);
  EXPECT_EQ(store.Value(1, -1), 0.0);
  EXPECT_EQ(store.Value(1, 86), 0.0);
  EXPECT_EQ(store.Value(2, 0), 0.0);
}

TEST(LoadOrderTest, AlphabeticalWithoutRegardToCase) {
  std::vector<std::string> paths = {"/logs/b.kss", "/logs/C.kss", "/logs/A.kss", "/logs/a2.kss",
                                    "/logs/davezo_0908.kss", "/logs/Davezo_0907.kss"};
  SortLogPaths(paths);
  EXPECT_EQ(paths, (std::vector<std::string>{"/logs/A.kss", "/logs/a2.kss", "/logs/b.kss",
                                             "/logs/C.kss", "/logs/Davezo_0907.kss",
                                             "/logs/davezo_0908.kss"}));
  // Names equal but for case keep one fixed order whatever order they came in.
  std::vector<std::string> one = {"x.kss", "X.kss"};
  std::vector<std::string> two = {"X.kss", "x.kss"};
  SortLogPaths(one);
  SortLogPaths(two);
  EXPECT_EQ(one, two);
}

}  // namespace
}  // namespace orvilex

namespace orvilex {
namespace {

// Address space of this process, from /proc/self/status, in KiB.
long VmSizeKiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmSize: %ld kB", &kib) == 1) break;
  }
  std::fclose(f);
  return kib;
}

// A large block costs its own size in address space, not twice that.
TEST(LargeBlockTest, BlocksCostTheirOwnSizeInAddressSpace) {
  constexpr int kBlocks = 32;
  const long before = VmSizeKiB();
  ASSERT_GT(before, 0);
  std::vector<LargeBlockPtr<char>> blocks;
  for (int i = 0; i < kBlocks; ++i) {
    blocks.emplace_back(static_cast<char*>(AllocateLargeBlock()));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(blocks.back().get()) % kLargeBlockBytes, 0u);
    blocks.back().get()[kLargeBlockBytes - 1] = 1;  // the whole block is there
  }
  const long grown = VmSizeKiB() - before;
  const long blocksKiB = static_cast<long>(kBlocks * (kLargeBlockBytes >> 10));
  EXPECT_GE(grown, blocksKiB);
  EXPECT_LE(grown, blocksKiB + 4096) << "KiB of address space for " << blocksKiB << " KiB of blocks";
}

}  // namespace
}  // namespace orvilex
