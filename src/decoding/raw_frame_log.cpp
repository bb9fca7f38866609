#include "decoding/raw_frame_log.h"

#include <cstring>

namespace orvilex {
RawFrameLog::RawFrameLog() = default;
RawFrameLog::~RawFrameLog() = default;

void RawFrameLog::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  blockUsed_ = kBlockBytes;
  entries_.clear();
  entries_.shrink_to_fit();
  lastStamp_.clear();
}

RawFrameLog::Span RawFrameLog::Store(const std::uint8_t* data, std::size_t length) {
  if (length > kBlockBytes) length = kBlockBytes;
  if (blockUsed_ + length > kBlockBytes) {
    blocks_.push_back(LargeBlockPtr<std::uint8_t>(static_cast<std::uint8_t*>(AllocateLargeBlock())));
    blockUsed_ = 0;
  }
  if (length > 0) std::memcpy(blocks_.back().get() + blockUsed_, data, length);
  const Span span{static_cast<std::uint32_t>(blocks_.size() - 1),
                  static_cast<std::uint32_t>(blockUsed_), static_cast<std::uint32_t>(length)};
  blockUsed_ += length;
  return span;
}

void RawFrameLog::Append(const std::string& timestamp, const std::uint8_t* payload,
                         std::size_t length) {
  Span stamp;
  if (!entries_.empty() && timestamp == lastStamp_) {
    stamp = entries_.back().stamp;
  } else {
    stamp = Store(reinterpret_cast<const std::uint8_t*>(timestamp.data()), timestamp.size());
    lastStamp_ = timestamp;
  }
  entries_.push_back(Entry{stamp, Store(payload, length)});
}

void RawFrameLog::DropLast() {
  if (entries_.empty()) return;
  entries_.pop_back();
  // Lines that follow share the time stamp of the line that is now last.
  if (entries_.empty() || entries_.back().stamp.length == 0) {
    lastStamp_.clear();
  } else {
    const Span& stamp = entries_.back().stamp;
    lastStamp_.assign(reinterpret_cast<const char*>(At(stamp)), stamp.length);
  }
}

void AppendRawLogLine(const char* stamp, std::size_t stampLength, const std::uint8_t* payload,
                      std::size_t length, std::string& out) {
  const std::size_t start = out.size();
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

void RawFrameLog::AppendLine(std::size_t i, std::string& out) const {
  if (i >= entries_.size()) return;
  const Entry& e = entries_[i];
  // An empty span may name no block at all.
  const char* stamp = e.stamp.length > 0 ? reinterpret_cast<const char*>(At(e.stamp)) : "";
  const std::uint8_t* payload = e.payload.length > 0 ? At(e.payload) : nullptr;
  AppendRawLogLine(stamp, e.stamp.length, payload, e.payload.length, out);
}

std::string RawFrameLog::Line(std::size_t i) const {
  std::string line;
  AppendLine(i, line);
  return line;
}

std::string RawFrameLog::Text() const {
  std::string text;
  for (std::size_t i = 0; i < entries_.size(); ++i) AppendLine(i, text);
  return text;
}

}  // namespace orvilex
