#pragma once
// Writes the line protocol as records are decoded, without keeping them:
// "# DML" (and the database) when made, then the points a chunk at a time,
// formatted on several threads when there are many; Finish writes the last
// chunk. The source tag is the file name given to BeginInput before each
// input's records.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/record_sink.h"
#include "export/chunk_pipeline.h"
#include "export/line_protocol.h"

namespace orvilex {

class LineProtocolRecordSink : public RecordSink {
 public:
  LineProtocolRecordSink(ByteSink& out, std::string_view measurement, const FieldTexts& captions,
                         std::string_view database = {});

  // The records that follow come from the log named fileName.
  void BeginInput(const std::string& fileName);
  void TakeRecord(const TimeStampState& stamp, const std::uint8_t* payload, std::size_t length,
                  const double* values) override;
  // Writes the records still held; call once after the last record.
  void Finish();

  // Points and records left out of the records taken (which records become
  // points is decided as they come; they are all written after Finish).
  const LineProtocolCounts& Counts() const { return writer_.Counts(); }

 private:
  // Decides the records on this thread; its points are made on all.
  LineProtocolWriter writer_;
  std::vector<std::unique_ptr<RoundTripNumberBlock>> numbers_;  // one a worker
  std::string source_;
  RecordChunks<LineProtocolChunk> chunks_;  // last: its workers use the members above
};

}  // namespace orvilex
