#pragma once
// The raw frame log: one text line per telemetry frame,
// "<time stamp>: 0A FF ... \r\n"; control characters of the time stamp are
// written as kControlStandIn. The payload bytes are kept and the lines are
// made when asked for, so a long load costs about 180 bytes per line.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "decoding/large_block.h"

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

  void Clear();
  void Append(const std::string& timestamp, const std::uint8_t* payload, std::size_t length);
  // Takes back the last line (when its record could not be stored).
  void DropLast();

  std::size_t LineCount() const { return entries_.size(); }
  // Line i (0-based), CR LF included; empty outside.
  std::string Line(std::size_t i) const;
  // Appends line i to out.
  void AppendLine(std::size_t i, std::string& out) const;
  // The whole log as one text.
  std::string Text() const;

 private:
  // Time-stamp texts and payloads are both kept in the blocks; lines after
  // the same time-stamp frame point at one copy of its text.
  struct Span {
    std::uint32_t block;
    std::uint32_t offset;
    std::uint32_t length;
  };
  struct Entry {
    Span stamp;
    Span payload;
  };
  Span Store(const std::uint8_t* data, std::size_t length);
  const std::uint8_t* At(const Span& span) const { return blocks_[span.block].get() + span.offset; }

  static constexpr std::size_t kBlockBytes = kLargeBlockBytes;
  std::vector<LargeBlockPtr<std::uint8_t>> blocks_;
  std::size_t blockUsed_ = kBlockBytes;
  std::deque<Entry> entries_;
  std::string lastStamp_;
};

}  // namespace orvilex
