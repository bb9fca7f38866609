// The store of records of one load, and the order files are decoded in.

#include "decoding/record_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "decoding/large_block.h"
#include "decoding/load_order.h"

namespace orvilex {
namespace {

// Checks the record store by filling it with values computed from the record number, so an
// expected value can be worked out again instead of being kept. Records arrive with ready values
// through Append or as payload bytes through AppendFrame; the second kind is compared bit for bit
// with ConvertPayload. A RawFrameLog attached to the store is read beside it and empties with it.
// Record numbers start at 1, raw-log lines at 0. Further tests cover the order of log paths,
// dropping a record at a block boundary, and the address space large blocks take.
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
  // Both sides of 2048 and 4096 are read besides the first and last record, so an error of one
  // there shows up as a neighbour's values, which differ by 1000.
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
    // After the first wrong number the short circuit stops expectedN from advancing, and ordered
    // stays false for the rest of the walk.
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
  // Fields run from 0 to 85, and an index on either side gives 0.0 even though record 1 exists.
  EXPECT_EQ(store.Value(1, -1), 0.0);
  EXPECT_EQ(store.Value(1, 86), 0.0);
  EXPECT_EQ(store.Value(2, 0), 0.0);
}

TEST(LoadOrderTest, AlphabeticalWithoutRegardToCase) {
  std::vector<std::string> paths = {"/logs/b.kss",           "/logs/C.kss",
                                    "/logs/A.kss",           "/logs/a2.kss",
                                    "/logs/davezo_0908.kss", "/logs/Davezo_0907.kss"};
  // Plain byte order would put the capitals A, C and Davezo_0907 ahead of a2. Here A.kss precedes
  // a2.kss because '.' sorts before '2', and the Davezo names are settled by 0907 against 0908,
  // not by their first letter.
  SortLogPaths(paths);
  EXPECT_EQ(paths,
            (std::vector<std::string>{"/logs/A.kss", "/logs/a2.kss", "/logs/b.kss", "/logs/C.kss",
                                      "/logs/Davezo_0907.kss", "/logs/davezo_0908.kss"}));
  // Names equal but for case keep one fixed order whatever order they came in.
  std::vector<std::string> one = {"x.kss", "X.kss"};
  std::vector<std::string> two = {"X.kss", "x.kss"};
  // Calling x.kss and X.kss equal in the comparison is not enough, since a stable sort would then
  // keep each list as it came. Which of the two comes first is left open.
  SortLogPaths(one);
  SortLogPaths(two);
  EXPECT_EQ(one, two);
}

}  // namespace
}  // namespace orvilex

#include "decoding/field_conversion.h"
#include "decoding/raw_frame_log.h"

namespace orvilex {
namespace {

// Each byte is (n * 7 + k * 13) mod 256, so PayloadOf(1) begins 7, 20, 33. Neighbouring records
// differ in every byte, but the same payload comes back after 256 records.
std::vector<std::uint8_t> PayloadOf(int n, std::size_t length = 169) {
  std::vector<std::uint8_t> payload(length);
  for (std::size_t k = 0; k < length; ++k) payload[k] = static_cast<std::uint8_t>(n * 7 + k * 13);
  return payload;
}

// Comparing bytes tells 0.0 from -0.0 and lets a NaN match the same NaN, neither of which == does.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(RecordStoreTest, FramesGiveTheirValuesFromTheirPayload) {
  RecordStore store;
  RawFrameLog raw;
  // From here the log takes its lines from the store: this test never calls raw.Append, yet the
  // line count follows the store's records and falls to 0 with store.Clear().
  raw.Attach(store);
  // More than one block of slots, frames after shared and own time stamps,
  // a long payload, and a record of given values among them.
  const int count = 30000;
  for (int n = 1; n <= count; ++n) {
    const std::string stamp = "2014-09-08 10:21:33." + std::to_string(n / 100 % 1000) + " UTC";
    if (n == 777) {
      store.Append(stamp, 1, 2, 3, ValuesOf(n).data());
    } else {
      // The payload is destroyed at the end of each pass, so the comparisons after the loop hold
      // only if the store has its own copy of the bytes.
      const std::vector<std::uint8_t> payload = PayloadOf(n, n == 12345 ? 495 : 169);
      // The third stamp number is -0.0, which equals 0.0 under ==, so only the signbit check
      // further down shows that its sign was kept.
      store.AppendFrame(stamp, n, 0, -0.0, payload.data(), payload.size());
    }
  }
  ASSERT_EQ(store.Count(), count);
  std::vector<double> c(count);
  for (int field : {0, 17, 48, 85, 17}) {
    store.ReadColumn(field, 1, count, c.data());
    for (int n = 1; n <= count; ++n) {
      double expected[kFieldCount];
      if (n == 777) {
        const std::array<double, kFieldCount> given = ValuesOf(n);
        std::copy(given.begin(), given.end(), expected);
      } else {
        ConvertPayload(PayloadOf(n, n == 12345 ? 495 : 169).data(), expected);
      }
      ASSERT_TRUE(SameBits(c[n - 1], expected[field])) << field << " " << n;
      ASSERT_TRUE(SameBits(store.Value(n, field), expected[field])) << field << " " << n;
      if (n % 997 == 0 || n == 777 || n == 12345) {
        ASSERT_EQ(std::memcmp(store.Values(n), expected, sizeof expected), 0) << n;
        double read[kFieldCount];
        ASSERT_TRUE(store.ReadValues(n, read));
        ASSERT_EQ(std::memcmp(read, expected, sizeof expected), 0) << n;
      }
    }
  }
  double untouched[kFieldCount] = {};
  EXPECT_FALSE(store.ReadValues(count + 1, untouched));
  EXPECT_FALSE(store.ReadValues(0, untouched));
  EXPECT_EQ(store.TimestampView(150), "2014-09-08 10:21:33.1 UTC");
  EXPECT_EQ(store.StampValue(150, 1), 150.0);
  EXPECT_TRUE(std::signbit(store.StampValue(150, 3)));

  // The raw log shows every frame's whole payload, nothing for given values.
  EXPECT_EQ(raw.LineCount(), static_cast<std::size_t>(count));
  std::string line;
  const std::vector<std::uint8_t> longPayload = PayloadOf(12345, 495);
  AppendRawLogLine("2014-09-08 10:21:33.123 UTC", 27, longPayload.data(), longPayload.size(), line);
  EXPECT_EQ(raw.Line(12344), line);
  EXPECT_EQ(raw.Line(776), "2014-09-08 10:21:33.7 UTC: \r\n");

  // A stretch that starts and ends inside blocks, read on several threads
  // as the whole column is: the same values as record by record.
  const int from = 4321;
  // Room for 30000 - 4321 - 6 = 25673 values, which ends the stretch at record 29993. The fill of
  // -1.0 makes a slot that no thread wrote stand out.
  std::vector<double> stretch(static_cast<std::size_t>(count - from - 6), -1.0);
  store.ReadColumn(85, from, static_cast<int>(stretch.size()), stretch.data());
  for (std::size_t k = 0; k < stretch.size(); ++k) {
    ASSERT_TRUE(SameBits(stretch[k], store.Value(from + static_cast<int>(k), 85))) << k;
  }

  // Pieces of a column, and ForEachValue over all of it.
  double piece[3] = {-1, -1, -1};
  store.ReadColumn(17, count - 2, 3, piece);
  EXPECT_TRUE(SameBits(piece[2], store.Value(count, 17)));
  // Records 29999 to 30001 are asked for. Even the two that exist must not be written, so piece[0]
  // still holds record 29998 from the read before.
  store.ReadColumn(17, count - 1, 3, piece);  // past the end: nothing
  EXPECT_TRUE(SameBits(piece[0], store.Value(count - 2, 17)));
  int seen = 0;
  bool same = true;
  store.ForEachValue(
      48, [&](int n, double v) { same = same && n == ++seen && SameBits(v, store.Value(n, 48)); });
  EXPECT_EQ(seen, count);
  EXPECT_TRUE(same);

  // Cleared with its store.
  store.Clear();
  EXPECT_EQ(raw.LineCount(), 0u);
  store.AppendFrame("Y", 0, 0, 0, PayloadOf(5).data(), 169);
  EXPECT_EQ(raw.Line(0).substr(0, 3), "Y: ");
}

TEST(RecordStoreTest, DropLastAtTheStartOfABlock) {
  RecordStore store;
  // Number of 176-byte slots in a block. Appending one record more than this opens the second
  // block with a single record in it.
  const int perBlock = static_cast<int>(kLargeBlockBytes / 176);
  for (int n = 1; n <= perBlock + 1; ++n) store.AppendFrame("A", n, 0, 0, PayloadOf(n).data(), 169);
  store.DropLast();  // the first record of the second block
  store.AppendFrame("B", 0, 0, 0, PayloadOf(9).data(), 169);
  store.AppendFrame("C", 0, 0, 0, PayloadOf(10).data(), 169);
  ASSERT_EQ(store.Count(), perBlock + 2);
  EXPECT_EQ(store.Timestamp(perBlock + 1), "B");
  EXPECT_EQ(store.Timestamp(perBlock + 2), "C");
  EXPECT_EQ(store.StampValue(perBlock, 1), static_cast<double>(perBlock));
}

TEST(RawFrameLogTest, ALogOfItsOwnKeepsWhatIsAppended) {
  RawFrameLog raw;
  const std::uint8_t payload[] = {0x0A, 0xFF};
  // This log has no store attached and keeps its own lines. An empty stamp still gets its colon
  // and blank, and a blank follows the last byte too.
  raw.Append("T", payload, 2);
  raw.Append("", payload, 1);
  EXPECT_EQ(raw.Text(), "T: 0A FF \r\n: 0A \r\n");
  raw.Clear();
  EXPECT_EQ(raw.LineCount(), 0u);
}

}  // namespace
}  // namespace orvilex

namespace orvilex {
namespace {

// Address space of this process, from /proc/self/status, in KiB.
long VmSizeKiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  // -1 stands for a figure that could not be read, here or when no VmSize line turns up; the
  // ASSERT_GT in the caller then ends the test.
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
    // A block starts at a multiple of its own size. Reserving twice the size to find such an
    // address, without giving the rest back, would break the upper bound below.
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(blocks.back().get()) % kLargeBlockBytes, 0u);
    blocks.back().get()[kLargeBlockBytes - 1] = 1;  // the whole block is there
  }
  const long grown = VmSizeKiB() - before;
  const long blocksKiB = static_cast<long>(kBlocks * (kLargeBlockBytes >> 10));
  EXPECT_GE(grown, blocksKiB);
  EXPECT_LE(grown, blocksKiB + 4096)
      << "KiB of address space for " << blocksKiB << " KiB of blocks";
}

}  // namespace
}  // namespace orvilex
