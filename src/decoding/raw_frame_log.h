#pragma once
// The raw frame log: one text line per telemetry frame,
// "<time stamp>: 0A FF ... \r\n"; control characters of the time stamp are
// written as kControlStandIn. The lines are made when asked for from the
// records of the store the log is attached to (the decoder attaches it), so
// the log costs no memory of its own; a log that is not attached keeps the
// frames appended to it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "decoding/record_store.h"

namespace orvilex {

// Writes the two upper-case hexadecimal digits of b to out[0..1] ("0A", "FF").
inline void WriteHex2(std::uint8_t b, char* out) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  out[0] = kHexDigits[b >> 4];
  out[1] = kHexDigits[b & 0x0F];
}

// The same as a text of two characters.
inline std::string ByteToHex2(std::uint8_t b) {
  std::string text(2, '0');
  WriteHex2(b, &text[0]);
  return text;
}

// What a control character (0x00..0x1F, 0x7F) of a time-stamp text is
// written as in a raw log line, so that every record stays one line.
constexpr char kControlStandIn = '?';

// Appends one raw-log line, "<time stamp>: 0A FF ... \r\n", to out.
void AppendRawLogLine(const char* stamp, std::size_t stampLength, const std::uint8_t* payload,
                      std::size_t length, std::string& out);

class RawFrameLog {
 public:
  RawFrameLog();
  ~RawFrameLog();
  RawFrameLog(const RawFrameLog&) = delete;
  RawFrameLog& operator=(const RawFrameLog&) = delete;

  // From now on line i is record i + 1 of store: its time stamp and payload.
  void Attach(const RecordStore& store);
  bool Attached() const { return store_ != own_.get(); }

  // Forgets the frames appended to a log that is not attached; an attached
  // log is emptied with its store.
  void Clear();
  // A frame for a log that is not attached (ignored by an attached one,
  // whose lines come from its store).
  void Append(const std::string& timestamp, const std::uint8_t* payload, std::size_t length);
  // Takes back the last line of a log that is not attached.
  void DropLast();

  std::size_t LineCount() const { return static_cast<std::size_t>(store_->Count()); }
  // Line i (0-based), CR LF included; empty outside.
  std::string Line(std::size_t i) const;
  // Appends line i to out.
  void AppendLine(std::size_t i, std::string& out) const;
  // The whole log as one text.
  std::string Text() const;

 private:
  std::unique_ptr<RecordStore> own_;
  const RecordStore* store_;
};

}  // namespace orvilex
