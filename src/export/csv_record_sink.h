#pragma once
// Writes the CSV table's record lines as records are decoded, without
// keeping them: the table of a log of any size in constant memory. The
// lines of a large log are formatted on the decoding threads.

#include <cstddef>
#include <string>

#include "decoding/record_sink.h"
#include "export/csv_table.h"
#include "export/file_writer.h"

namespace orvilex {

class CsvRecordSink : public RecordSink {
 public:
  CsvRecordSink(ByteSink& out, char decimalSeparator) : out_(out), separator_(decimalSeparator) {}

  void TakeRecord(const TimeStampState&, const std::uint8_t*, std::size_t,
                  const double* values) override {
    char buffer[kCsvRecordMaxBytes];
    const char* end = FormatCsvRecord(values, separator_, buffer);
    out_.Write(buffer, static_cast<std::size_t>(end - buffer));
    ++records_;
  }
  bool FormatsValuesOnly() const override { return true; }
  void FormatValues(const double* values, std::string& text) const override {
    // Into a buffer first: growing text by the longest possible line would
    // fill some 27 KB with zeros for every record of about 520 bytes.
    char buffer[kCsvRecordMaxBytes];
    const char* end = FormatCsvRecord(values, separator_, buffer);
    text.append(buffer, static_cast<std::size_t>(end - buffer));
  }
  void TakeFormatted(const std::string& text, std::size_t records) override {
    out_.Write(text);
    records_ += records;
  }

  std::size_t Records() const { return records_; }

 private:
  ByteSink& out_;
  char separator_;
  std::size_t records_ = 0;
};

}  // namespace orvilex
