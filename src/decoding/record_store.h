#pragma once
// The records of the current load, 1-based, without an upper bound.
//
// A record is kept as the bytes it came in: its telemetry payload and a
// reference to its time stamp (text and three numbers), which the records
// after the same time-stamp frame share. Values are computed from the
// payload when they are asked for: one record's 86 for the boxes, one
// field's column for the chart. So a million records with their raw frame
// log need about 240 bytes each.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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

  // A telemetry frame: its time-stamp text and numbers and its payload
  // (frame positions 18 .. L-1, at least the 169 bytes the values come from).
  void AppendFrame(const std::string& timestamp, double stamp1, double stamp2, double stamp3,
                   const std::uint8_t* payload, std::size_t length);
  // A record of given values, without a frame (its raw-log payload is empty).
  void Append(const std::string& timestamp, double stamp1, double stamp2, double stamp3,
              const double* values /* kFieldCount */);

  // Takes back the last record.
  void DropLast();

  // Record n (1-based); outside 1..Count an empty record (empty time stamp, zeros).
  TelemetryRecord Record(int n) const;
  // Values of record n, or nullptr outside 1..Count. The values stay valid
  // until the next call of Values on this store.
  const double* Values(int n) const;
  // The values of record n into out[0..85] (whose storage the caller keeps);
  // false, and out untouched, outside 1..Count.
  bool ReadValues(int n, double* out) const;
  // One value; 0 outside 1..Count or outside 0..85.
  double Value(int n, int field) const;
  // Time stamp of record n; empty outside 1..Count.
  std::string Timestamp(int n) const;
  std::string_view TimestampView(int n) const;
  // StampValue1..3 of record n (which = 1..3); 0 outside.
  double StampValue(int n, int which) const;
  // The whole payload of record n (empty outside, or for a record of
  // values); scratch holds it when it is not in one piece.
  std::string_view Payload(int n, std::string& scratch) const;

  // Calls f(recordNumber, value) for records 1..Count in order.
  template <class F>
  void ForEachValue(int field, F&& f) const {
    if (field < 0 || field >= kFieldCount) return;
    double values[kColumnPiece];
    for (int first = 1; first <= count_; first += kColumnPiece) {
      const int n = std::min(kColumnPiece, count_ - first + 1);
      ReadColumn(field, first, n, values);
      for (int k = 0; k < n; ++k) f(first + k, values[k]);
    }
  }
  // Values of one field for records first .. first + count - 1 (all within
  // 1..Count) into out[0..count). A long column is read on several threads.
  void ReadColumn(int field, int first, int count, double* out) const;

 private:
  // One record in a block: the values' payload, a flag and its stamp.
  struct Slot {
    std::uint8_t payload[169];
    std::uint8_t flags;
    std::uint8_t headLength[2];  // payload bytes in the slot, when fewer than 169
    std::uint32_t stamp;
  };
  static_assert(sizeof(Slot) == 176, "slot size");
  static constexpr int kSlotsPerBlock = static_cast<int>(kLargeBlockBytes / sizeof(Slot));
  static constexpr std::uint8_t kLongPayload = 1;  // more than 169 payload bytes
  static constexpr std::uint8_t kGivenValues = 2;  // appended as values
  static constexpr int kColumnPiece = 1024;
  struct Stamp {
    std::uint64_t text;  // block << 40 | offset in it << 16 | length
    double v1, v2, v3;
  };
  std::string_view TextOf(const Stamp& s) const;
  // ReadColumn of a valid range, on this thread.
  void ReadColumnHere(int field, int first, int count, double* out) const;

  Slot& NewSlot(const std::string& timestamp, double stamp1, double stamp2, double stamp3);
  const Slot* SlotOf(int n) const;
  std::uint32_t StampIndex(const std::string& timestamp, double v1, double v2, double v3);
  void ValuesOfSlot(const Slot& slot, double* out) const;

  int count_ = 0;
  std::vector<LargeBlockPtr<Slot>> blocks_;
  BlockArray<Stamp> stamps_;
  std::vector<LargeBlockPtr<char>> texts_;  // time-stamp texts
  std::size_t textUsed_ = kLargeBlockBytes;
  // Rare records: payload bytes past 169, and records appended as values.
  std::unordered_map<int, std::string> extraPayloads_;
  // Their values; the slot's payload bytes hold the index.
  BlockArray<std::array<double, kFieldCount>> givenValues_;
  const std::array<double, kFieldCount>& GivenOf(const Slot& slot) const;

  mutable std::array<double, kFieldCount> row_{};  // the values handed out last
};

}  // namespace orvilex
