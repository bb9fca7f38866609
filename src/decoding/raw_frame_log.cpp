/*
 * Turns stored records into text lines of time stamp and hexadecimal payload, built anew on each
 * request. Reads go through store_, which points at the log's own store until Attach redirects it.
 * From then on Append and DropLast do nothing, and the attached store must outlive the log's use
 * of it. Line and Text both build on AppendLine, which passes a record's stamp and payload to
 * AppendRawLogLine.
 */
#include "decoding/raw_frame_log.h"

#include <cstring>

namespace orvilex {

void AppendRawLogLine(const char* stamp, std::size_t stampLength, const std::uint8_t* payload,
                      std::size_t length, std::string& out) {
  const std::size_t start = out.size();
  // Room for the stamp, the colon and space, three characters per byte and CR LF: a 5-character
  // stamp and 2 bytes take 5 + 2 + 6 + 2 = 15.
  out.resize(start + stampLength + 2 + 3 * length + 2);
  char* p = &out[start];
  if (stampLength > 0) std::memcpy(p, stamp, stampLength);
  // A control character of the time stamp (a CR LF would end the line) is
  // written as '?'; the record keeps the bytes.
  for (std::size_t k = 0; k < stampLength; ++k) {
    const unsigned char c = static_cast<unsigned char>(p[k]);
    if (c < 0x20 || c == 0x7F) p[k] = kControlStandIn;
  }
  p += stampLength;
  *p++ = ':';
  *p++ = ' ';
  for (std::size_t k = 0; k < length; ++k) {
    WriteHex2(payload[k], p);
    p += 2;
    *p++ = ' ';
  }
  *p++ = '\r';
  *p++ = '\n';
}

RawFrameLog::RawFrameLog() : own_(std::make_unique<RecordStore>()), store_(own_.get()) {}
RawFrameLog::~RawFrameLog() = default;

void RawFrameLog::Attach(const RecordStore& store) {
  own_->Clear();
  store_ = &store;
}

void RawFrameLog::Clear() { own_->Clear(); }

void RawFrameLog::DropLast() {
  if (!Attached()) own_->DropLast();
}

void RawFrameLog::Append(const std::string& timestamp, const std::uint8_t* payload,
                         std::size_t length) {
  if (!Attached()) own_->AppendFrame(timestamp, 0, 0, 0, payload, length);
}

void RawFrameLog::AppendLine(std::size_t i, std::string& out) const {
  if (i >= LineCount()) return;
  const int n = static_cast<int>(i) + 1;
  std::string scratch;
  const std::string_view stamp = store_->TimestampView(n);
  const std::string_view payload = store_->Payload(n, scratch);
  AppendRawLogLine(stamp.data(), stamp.size(),
                   reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size(), out);
}

std::string RawFrameLog::Line(std::size_t i) const {
  std::string line;
  AppendLine(i, line);
  return line;
}

std::string RawFrameLog::Text() const {
  std::string text;
  for (std::size_t i = 0; i < LineCount(); ++i) AppendLine(i, text);
  return text;
}

}  // namespace orvilex
