#include "decoding/record_store.h"

#include <cstring>

namespace orvilex {

RecordStore::RecordStore() = default;
RecordStore::~RecordStore() = default;

void RecordStore::Clear() {
  count_ = 0;
  chunks_.clear();
  chunks_.shrink_to_fit();
  stamps_.clear();
  stamps_.shrink_to_fit();
}

void RecordStore::Append(const std::string& timestamp, double stamp1, double stamp2,
                         double stamp3, const double* values) {
  // Records after the same time-stamp frame share one entry; the comparison
  // is on the bits of the numbers so that NaN and -0 stay what they were.
  bool same = false;
  if (!stamps_.empty()) {
    const Stamp& last = stamps_.back();
    same = last.text == timestamp && std::memcmp(&last.v1, &stamp1, sizeof(double)) == 0 &&
           std::memcmp(&last.v2, &stamp2, sizeof(double)) == 0 &&
           std::memcmp(&last.v3, &stamp3, sizeof(double)) == 0;
  }
  if (!same) stamps_.push_back(Stamp{timestamp, stamp1, stamp2, stamp3});

  const int offset = count_ % kChunkRecords;
  if (offset == 0) {
    chunks_.push_back(LargeBlockPtr<Chunk>(static_cast<Chunk*>(AllocateLargeBlock())));
  }
  Chunk& chunk = *chunks_.back();
  std::memcpy(chunk.values + static_cast<std::size_t>(offset) * kFieldCount, values,
              sizeof(double) * kFieldCount);
  chunk.stamp[offset] = static_cast<std::uint32_t>(stamps_.size() - 1);
  ++count_;
}

const RecordStore::Chunk* RecordStore::ChunkOf(int n, int* offset) const {
  if (!Contains(n)) return nullptr;
  const int i = n - 1;
  *offset = i % kChunkRecords;
  return chunks_[static_cast<std::size_t>(i / kChunkRecords)].get();
}

TelemetryRecord RecordStore::Record(int n) const {
  TelemetryRecord r;
  int offset = 0;
  const Chunk* chunk = ChunkOf(n, &offset);
  if (!chunk) return r;
  const Stamp& s = stamps_[chunk->stamp[offset]];
  r.Timestamp = s.text;
  r.StampValue1 = s.v1;
  r.StampValue2 = s.v2;
  r.StampValue3 = s.v3;
  std::memcpy(r.Values.data(), chunk->values + static_cast<std::size_t>(offset) * kFieldCount,
              sizeof(double) * kFieldCount);
  return r;
}

const double* RecordStore::Values(int n) const {
  int offset = 0;
  const Chunk* chunk = ChunkOf(n, &offset);
  return chunk ? chunk->values + static_cast<std::size_t>(offset) * kFieldCount : nullptr;
}

double RecordStore::Value(int n, int field) const {
  if (field < 0 || field >= kFieldCount) return 0;
  const double* v = Values(n);
  return v ? v[field] : 0;
}

const std::string& RecordStore::Timestamp(int n) const {
  static const std::string kEmpty;
  int offset = 0;
  const Chunk* chunk = ChunkOf(n, &offset);
  return chunk ? stamps_[chunk->stamp[offset]].text : kEmpty;
}

double RecordStore::StampValue(int n, int which) const {
  int offset = 0;
  const Chunk* chunk = ChunkOf(n, &offset);
  if (!chunk) return 0;
  const Stamp& s = stamps_[chunk->stamp[offset]];
  switch (which) {
    case 1: return s.v1;
    case 2: return s.v2;
    case 3: return s.v3;
    default: return 0;
  }
}

}  // namespace orvilex
