#pragma once
// Writes the line protocol as records are decoded, without keeping them:
// "# DML" (and the database) when made, then the points a block at a time;
// Finish writes the last block. The source tag is the file name given to
// BeginInput before each input's records.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/record_sink.h"
#include "export/buffered_record.h"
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

  // Points written and records left out, up to the last Finish.
  const LineProtocolCounts& Counts() const { return writer_.Counts(); }

 private:
  ByteSink& out_;
  LineProtocolWriter writer_;
  std::vector<BufferedRecord> held_;
  std::vector<std::string> heldSource_;
  std::size_t heldCount_ = 0;
  std::string source_;
};

}  // namespace orvilex
