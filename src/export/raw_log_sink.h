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
                  const double* values) override {
    line_.clear();
    FormatRecord(stamp, payload, length, values, line_);
    out_.Write(line_);
    ++records_;
  }
  // The lines of a large log are made on the decoding threads.
  bool FormatsRecords() const override { return true; }
  void FormatRecord(const TimeStampState& stamp, const std::uint8_t* payload, std::size_t length,
                    const double*, std::string& out) const override {
    AppendRawLogLine(stamp.Text.data(), stamp.Text.size(), payload, length, out);
  }
  void TakeFormatted(const std::string& text, std::size_t records) override {
    out_.Write(text);
    records_ += records;
  }

  std::size_t Records() const { return records_; }

 private:
  ByteSink& out_;
  std::string line_;
  std::size_t records_ = 0;
};

}  // namespace orvilex
