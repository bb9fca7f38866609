#pragma once
// Where the decoder puts each telemetry record: the store and raw log of a
// load in the window, or a writer that formats records as they come.

#include <cstddef>
#include <cstdint>
#include <string>

#include "decoding/raw_frame_log.h"
#include "decoding/record_store.h"
#include "decoding/time_stamp.h"

namespace orvilex {

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // One telemetry frame: the time-stamp state in force, its payload bytes
  // (frame positions 18 .. L-1) and its 86 engineering values.
  virtual void TakeRecord(const TimeStampState& stamp, const std::uint8_t* payload,
                          std::size_t length, const double* values) = 0;

  // A sink whose text for a record depends on its values alone can have
  // records formatted on other threads: FormatValues appends one record's
  // text to out (called concurrently, so it must not change the sink), and
  // TakeFormatted then receives the texts of `records` records in order.
  virtual bool FormatsValuesOnly() const { return false; }
  virtual void FormatValues(const double* values, std::string& out) const {
    (void)values;
    (void)out;
  }
  virtual void TakeFormatted(const std::string& text, std::size_t records) {
    (void)text;
    (void)records;
  }
};

// Appends every record to a store and its line to a raw frame log.
class StoreSink : public RecordSink {
 public:
  StoreSink(RecordStore& store, RawFrameLog& rawLog) : store_(store), rawLog_(rawLog) {}
  void TakeRecord(const TimeStampState& stamp, const std::uint8_t* payload, std::size_t length,
                  const double* values) override {
    rawLog_.Append(stamp.Text, payload, length);
    try {
      store_.Append(stamp.Text, stamp.Numbers[0], stamp.Numbers[1], stamp.Numbers[2], values);
    } catch (...) {
      // Out of memory: the log keeps one line per record.
      rawLog_.DropLast();
      throw;
    }
  }

 private:
  RecordStore& store_;
  RawFrameLog& rawLog_;
};

}  // namespace orvilex
