#pragma once
// Writes the raw frame log's lines as records are decoded, without keeping
// them.

#include <cstddef>
#include <string>

#include "decoding/raw_frame_log.h"
#include "decoding/record_sink.h"
#include "export/file_writer.h"

namespace orvilex {

class RawLogSink : public RecordSink {
 public:
  explicit RawLogSink(ByteSink& out) : out_(out) {}
  bool NeedsValues() const override { return false; }

  void TakeRecord(const TimeStampState& stamp, const std::uint8_t* payload, std::size_t length,
                  const double*) override {
    line_.clear();
    AppendRawLogLine(stamp.Text.data(), stamp.Text.size(), payload, length, line_);
    out_.Write(line_);
    ++records_;
  }

  std::size_t Records() const { return records_; }

 private:
  ByteSink& out_;
  std::string line_;
  std::size_t records_ = 0;
};

}  // namespace orvilex
