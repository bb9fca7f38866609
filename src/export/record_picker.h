#pragma once
// Counts the records as they are decoded and keeps the values of one of
// them: the listing of record N of a log of any size in constant memory.

#include <array>
#include <cstddef>
#include <cstring>

#include "decoding/record_sink.h"

namespace orvilex {

class RecordPicker : public RecordSink {
 public:
  explicit RecordPicker(long recordNumber) : wanted_(recordNumber) {}

  void TakeRecord(const TimeStampState&, const std::uint8_t*, std::size_t,
                  const double* values) override {
    if (static_cast<long>(++records_) == wanted_) {
      std::memcpy(values_.data(), values, sizeof(double) * kFieldCount);
      found_ = true;
    }
  }

  std::size_t Records() const { return records_; }
  // The picked record's values, or nullptr when there were fewer records.
  const double* Values() const { return found_ ? values_.data() : nullptr; }

 private:
  long wanted_;
  std::size_t records_ = 0;
  bool found_ = false;
  std::array<double, kFieldCount> values_{};
};

}  // namespace orvilex
