#pragma once
// Writes the data table as records are decoded, without keeping them: the
// header when made, then the records' lines a chunk at a time, formatted on
// several threads when there are many; Finish writes the last chunk.

#include <cstddef>
#include <memory>
#include <vector>

#include "decoding/record_sink.h"
#include "export/chunk_pipeline.h"
#include "export/data_table.h"

namespace orvilex {

class DataTableRecordSink : public RecordSink {
 public:
  DataTableRecordSink(ByteSink& out, const FieldTexts& captions, const FieldTexts& units);

  void TakeRecord(const TimeStampState& stamp, const std::uint8_t* payload, std::size_t length,
                  const double* values) override;
  // Writes the records still held; call once after the last record.
  void Finish();

  // The records taken.
  std::size_t Records() const { return records_; }

 private:
  std::vector<std::unique_ptr<DataTableWriter>> writers_;  // one a worker
  std::size_t records_ = 0;
  RecordChunks<DataTableChunk> chunks_;  // last: its workers use the writers
};

}  // namespace orvilex
