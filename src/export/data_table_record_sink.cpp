#include "export/data_table_record_sink.h"

#include <algorithm>

namespace orvilex {

DataTableRecordSink::DataTableRecordSink(ByteSink& out, const FieldTexts& captions,
                                         const FieldTexts& units)
    : out_(out), writer_(captions, units), held_(RoundTripNumberBlock::kMaxRows) {
  writer_.WriteHeader(out_);
}

void DataTableRecordSink::TakeRecord(const TimeStampState& stamp, const std::uint8_t*, std::size_t,
                                     const double* values) {
  BufferedRecord& record = held_[heldCount_++];
  record.Timestamp = stamp.Text;
  std::copy(stamp.Numbers, stamp.Numbers + 3, record.Stamps.begin());
  std::copy(values, values + kFieldCount, record.Values.begin());
  if (heldCount_ == held_.size()) Finish();
}

void DataTableRecordSink::Finish() {
  DataTableRecord block[RoundTripNumberBlock::kMaxRows];
  for (std::size_t i = 0; i < heldCount_; ++i) {
    block[i] = {static_cast<int>(records_ + i + 1), held_[i].Timestamp, held_[i].Stamps,
                held_[i].Values.data()};
  }
  writer_.WriteRecords(out_, block, heldCount_);
  records_ += heldCount_;
  heldCount_ = 0;
}

}  // namespace orvilex
