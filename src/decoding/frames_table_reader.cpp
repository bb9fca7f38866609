#include "decoding/frames_table_reader.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "decoding/hex_digits.h"
#include "decoding/time_stamp.h"

namespace orvilex {

FramesTableReader::FramesTableReader(ReceivedFrameList& frames) : frames_(frames) {}

void FramesTableReader::Feed(const char* data, std::size_t size) {
  const char* p = data;
  const char* const end = data + size;
  while (p < end) {
    switch (state_) {
      case State::Prefix: p = TakePrefix(p, end); break;
      case State::Digits: p = TakeDigits(p, end); break;
      case State::CarriageReturn:
        // A CR must be the last byte of its line.
        if (*p++ == '\n') {
          EndLine();
        } else {
          state_ = State::Bad;
        }
        break;
      case State::Bad: {
        const void* lineFeed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (!lineFeed) return;
        p = static_cast<const char*>(lineFeed) + 1;
        EndLine();
        break;
      }
    }
  }
}

const char* FramesTableReader::TakePrefix(const char* p, const char* end) {
  while (p < end && prefixLength_ < kPrefixLength) {
    const char c = *p++;
    if (c == '\n') {
      EndLine();
      return p;
    }
    prefix_[prefixLength_++] = c;
  }
  if (prefixLength_ < kPrefixLength) return p;
  const std::optional<std::int64_t> ms =
      prefix_[kPrefixLength - 1] == '|'
          ? ParseTableTime(std::string_view(prefix_, kPrefixLength - 1))
          : std::nullopt;
  if (!ms) {
    state_ = State::Bad;
    return p;
  }
  milliseconds_ = *ms;
  frame_.clear();
  highDigit_ = -1;
  state_ = State::Digits;
  return p;
}

const char* FramesTableReader::TakeDigits(const char* p, const char* end) {
  if (highDigit_ >= 0) {
    const std::uint8_t low = HexDigitValue(*p);
    if (low > 15) {
      state_ = State::Bad;
      return p;  // the line ends in an odd digit, or holds a byte that is no digit
    }
    frame_.push_back(static_cast<std::uint8_t>(highDigit_ << 4 | low));
    highDigit_ = -1;
    ++p;
  }
  // Digits up to the end of the line or of this piece.
  const void* lineFeed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
  const char* const limit = lineFeed ? static_cast<const char*>(lineFeed) : end;
  const std::size_t had = frame_.size();
  frame_.resize(had + static_cast<std::size_t>(limit - p) / 2);
  const std::size_t pairs =
      DecodeHexPrefix(p, static_cast<std::size_t>(limit - p), frame_.data() + had);
  frame_.resize(had + pairs);
  p += 2 * pairs;
  if (p == end) return p;
  if (HexDigitValue(*p) <= 15) {
    if (p + 1 == end) {
      highDigit_ = HexDigitValue(*p);  // the pair goes on in the next piece
      return p + 1;
    }
    state_ = State::Bad;  // an odd digit before the line's end or another byte
    return p + 1;
  }
  const char c = *p++;
  if (c == '\n') {
    EndLine();
  } else if (c == '\r') {
    state_ = State::CarriageReturn;
  } else {
    state_ = State::Bad;
  }
  return p;
}

void FramesTableReader::EndLine() {
  switch (state_) {
    case State::Prefix: {
      const bool blank = prefixLength_ == 0 || (prefixLength_ == 1 && prefix_[0] == '\r');
      if (!blank) frames_.Skip(line_);
      break;
    }
    case State::Digits:
    case State::CarriageReturn:
      if (highDigit_ >= 0) {
        frames_.Skip(line_);
      } else {
        frames_.AddTaken(milliseconds_, line_, frame_);
      }
      break;
    case State::Bad: frames_.Skip(line_); break;
  }
  ++line_;
  state_ = State::Prefix;
  prefixLength_ = 0;
  frame_.clear();
  if (frame_.capacity() > (std::size_t(1) << 20)) frame_ = std::vector<std::uint8_t>();
  highDigit_ = -1;
}

void FramesTableReader::Finish() {
  if (state_ == State::Prefix && prefixLength_ == 0) return;  // nothing after the last line feed
  EndLine();
}

}  // namespace orvilex
