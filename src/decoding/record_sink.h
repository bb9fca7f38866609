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

  // A sink that keeps payloads and computes values later itself needs no
  // values from the decoder (it is given nullptr for them).
  virtual bool NeedsValues() const { return true; }

  // A sink whose text for a record depends on its values alone can have
  // records formatted on other threads: FormatValues appends one record's
  // text to out (called concurrently, so it must not change the sink), and
  // TakeFormatted then receives the texts of `records` records in order.
  virtual bool FormatsValuesOnly() const { return false; }
  virtual void FormatValues(const double* values, std::string& out) const {
    (void)values;
    (void)out;
  }
  // The same for a sink whose text depends on the whole record (its time
  // stamp too): FormatRecord appends one record's text to out, concurrently.
  virtual bool FormatsRecords() const { return FormatsValuesOnly(); }
  virtual void FormatRecord(const TimeStampState& stamp, const std::uint8_t* payload,
                            std::size_t length, const double* values, std::string& out) const {
    (void)stamp;
    (void)payload;
    (void)length;
    (void)values;
    (void)out;
  }
  virtual void TakeFormatted(const std::string& text, std::size_t records) {
    (void)text;
    (void)records;
  }
};

// Appends every record to a store; the raw frame log attached to it shows
// the records' lines.
class StoreSink : public RecordSink {
 public:
  StoreSink(RecordStore& store, RawFrameLog& rawLog) : store_(store) { rawLog.Attach(store); }
  bool NeedsValues() const override { return false; }
  void TakeRecord(const TimeStampState& stamp, const std::uint8_t* payload, std::size_t length,
                  const double*) override {
    store_.AppendFrame(stamp.Text, stamp.Numbers[0], stamp.Numbers[1], stamp.Numbers[2], payload,
                       length);
  }

 private:
  RecordStore& store_;
};

}  // namespace orvilex
