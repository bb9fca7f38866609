#include "export/line_protocol_record_sink.h"

#include <algorithm>

namespace orvilex {

LineProtocolRecordSink::LineProtocolRecordSink(ByteSink& out, std::string_view measurement,
                                               const FieldTexts& captions,
                                               std::string_view database)
    : out_(out),
      writer_(measurement, captions),
      held_(RoundTripNumberBlock::kMaxRows),
      heldSource_(RoundTripNumberBlock::kMaxRows) {
  writer_.WriteHeader(out_, database);
}

void LineProtocolRecordSink::BeginInput(const std::string& fileName) { source_ = fileName; }

void LineProtocolRecordSink::TakeRecord(const TimeStampState& stamp, const std::uint8_t*,
                                        std::size_t, const double* values) {
  heldSource_[heldCount_] = source_;
  BufferedRecord& record = held_[heldCount_++];
  record.Timestamp = stamp.Text;
  std::copy(values, values + kFieldCount, record.Values.begin());
  if (heldCount_ == held_.size()) Finish();
}

void LineProtocolRecordSink::Finish() {
  LineProtocolRecord block[RoundTripNumberBlock::kMaxRows];
  for (std::size_t i = 0; i < heldCount_; ++i) {
    block[i] = {heldSource_[i], held_[i].Timestamp, held_[i].Values.data()};
  }
  writer_.WriteRecords(out_, block, heldCount_);
  heldCount_ = 0;
}

}  // namespace orvilex
