#include "decoding/raw_frame_log.h"

#include <cstring>

namespace orvilex {
namespace {
const char kHexDigits[] = "0123456789ABCDEF";
}

RawFrameLog::RawFrameLog() = default;
RawFrameLog::~RawFrameLog() = default;

void RawFrameLog::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  blockUsed_ = kBlockBytes;
  entries_.clear();
  entries_.shrink_to_fit();
  stamps_.clear();
  stamps_.shrink_to_fit();
}

void RawFrameLog::Append(const std::string& timestamp, const std::uint8_t* payload,
                         std::size_t length) {
  if (length > kBlockBytes) length = kBlockBytes;  // frames are at most 512 bytes
  if (stamps_.empty() || stamps_.back() != timestamp) stamps_.push_back(timestamp);
  if (blockUsed_ + length > kBlockBytes) {
    blocks_.push_back(std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kBlockBytes]));
    blockUsed_ = 0;
  }
  if (length > 0) std::memcpy(blocks_.back().get() + blockUsed_, payload, length);
  entries_.push_back(Entry{static_cast<std::uint32_t>(stamps_.size() - 1),
                           static_cast<std::uint32_t>(blocks_.size() - 1),
                           static_cast<std::uint32_t>(blockUsed_),
                           static_cast<std::uint32_t>(length)});
  blockUsed_ += length;
}

void RawFrameLog::AppendLine(std::size_t i, std::string& out) const {
  if (i >= entries_.size()) return;
  const Entry& e = entries_[i];
  const std::string& stamp = stamps_[e.stamp];
  const std::size_t start = out.size();
  out.resize(start + stamp.size() + 2 + 3 * static_cast<std::size_t>(e.length) + 2);
  char* p = &out[start];
  std::memcpy(p, stamp.data(), stamp.size());
  p += stamp.size();
  *p++ = ':';
  *p++ = ' ';
  const std::uint8_t* bytes = blocks_[e.block].get() + e.offset;
  for (std::uint32_t k = 0; k < e.length; ++k) {
    *p++ = kHexDigits[bytes[k] >> 4];
    *p++ = kHexDigits[bytes[k] & 0x0F];
    *p++ = ' ';
  }
  *p++ = '\r';
  *p++ = '\n';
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
