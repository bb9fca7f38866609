#pragma once
// Writes the data table as records are decoded, without keeping them: the
// header when made, then the records' lines a block at a time; Finish writes
// the last block.

#include <cstddef>
#include <vector>

#include "decoding/record_sink.h"
#include "export/buffered_record.h"
#include "export/data_table.h"

namespace orvilex {

class DataTableRecordSink : public RecordSink {
 public:
  DataTableRecordSink(ByteSink& out, const FieldTexts& captions, const FieldTexts& units);

  void TakeRecord(const TimeStampState& stamp, const std::uint8_t* payload, std::size_t length,
                  const double* values) override;
  // Writes the records still held; call once after the last record.
  void Finish();

  std::size_t Records() const { return records_; }

 private:
  ByteSink& out_;
  DataTableWriter writer_;
  std::vector<BufferedRecord> held_;
  std::size_t heldCount_ = 0;
  std::size_t records_ = 0;
};

}  // namespace orvilex
