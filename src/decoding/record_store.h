#pragma once
// The records of the current load, 1-based, without an upper bound.
//
// Values are kept row by row in fixed-size chunks, so appending never moves
// what is already stored and a store of a million records needs about
// 700 bytes per record. Time-stamp texts are shared by the records that came
// after the same time-stamp frame.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "decoding/large_block.h"
#include "decoding/telemetry_record.h"

namespace orvilex {

class RecordStore {
 public:
  RecordStore();
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  int Count() const { return count_; }
  bool Contains(int n) const { return n >= 1 && n <= count_; }

  // Empties the store; nothing of an earlier load can be read afterwards.
  void Clear();

  void Append(const std::string& timestamp, double stamp1, double stamp2, double stamp3,
              const double* values /* kFieldCount */);

  // Record n (1-based); outside 1..Count an empty record (empty time stamp, zeros).
  TelemetryRecord Record(int n) const;
  // Values of record n, or nullptr outside 1..Count.
  const double* Values(int n) const;
  // One value; 0 outside 1..Count or outside 0..85.
  double Value(int n, int field) const;
  // Time stamp of record n; empty outside 1..Count.
  const std::string& Timestamp(int n) const;
  // StampValue1..3 of record n (which = 1..3); 0 outside.
  double StampValue(int n, int which) const;

  // Calls f(recordNumber, value) for records 1..Count in order.
  template <class F>
  void ForEachValue(int field, F&& f) const {
    if (field < 0 || field >= kFieldCount) return;
    int n = 1;
    for (const auto& chunk : chunks_) {
      const int inChunk = std::min(kChunkRecords, count_ - (n - 1));
      const double* v = chunk->values + field;
      for (int i = 0; i < inChunk; ++i, ++n, v += kFieldCount) f(n, *v);
      if (n > count_) break;
    }
  }

 private:
  static constexpr int kChunkRecords = 3000;  // one chunk fits in a large block
  struct Chunk {
    double values[kChunkRecords * kFieldCount];
    std::uint32_t stamp[kChunkRecords];
  };
  static_assert(sizeof(Chunk) <= kLargeBlockBytes, "chunk size");
  struct Stamp {
    std::string text;
    double v1, v2, v3;
  };
  const Chunk* ChunkOf(int n, int* offset) const;

  int count_ = 0;
  std::vector<LargeBlockPtr<Chunk>> chunks_;
  std::deque<Stamp> stamps_;
};

}  // namespace orvilex
