#pragma once
// KISS framing: cuts a byte stream into unescaped frames. Every FEND closes
// the frame being assembled and opens the next; bytes before the first FEND
// are skipped; FESC TFEND and FESC TFESC stand for FEND and FESC, and FESC
// before any other byte is dropped (the byte is taken as it is); no escape
// outlasts its frame. A frame keeps at most 512 bytes, so a stream of
// garbage costs no memory. The log decoder and live reception both frame
// through this class.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decoding/frame_buffer.h"

namespace orvilex {

constexpr std::uint8_t kFend = 0xC0;
constexpr std::uint8_t kFesc = 0xDB;
constexpr std::uint8_t kTfend = 0xDC;
constexpr std::uint8_t kTfesc = 0xDD;

class KissFrameSplitter {
 public:
  // Gets every closed, non-empty frame; returning false stops Feed at once.
  using FrameSink = std::function<bool(const FrameBuffer& frame)>;

  // A new stream: a frame begun on the old one is dropped.
  void Reset() {
    frame_.Clear();
    inFrame_ = false;
    escape_ = false;
  }

  // Takes the next bytes of the stream and calls onClose(frame) at every FEND
  // that closes a frame, an empty one too. When onClose returns false, Feed
  // stops at once and returns false; the bytes after that FEND are not taken.
  template <class OnClose>
  bool FeedEveryFrame(const std::uint8_t* data, std::size_t size, OnClose&& onClose);

  // The same with only the non-empty frames passed on.
  bool Feed(const std::uint8_t* data, std::size_t size, const FrameSink& sink) {
    return FeedEveryFrame(data, size, [&sink](const FrameBuffer& frame) {
      return frame.Length() == 0 || sink(frame);
    });
  }

  // A frame has been opened and not closed yet.
  bool InFrame() const { return inFrame_ && (frame_.Length() > 0 || escape_); }

 private:
  // The first byte at or after p that is FEND or FESC, or end.
  static const std::uint8_t* NextSpecial(const std::uint8_t* p, const std::uint8_t* end) {
#if defined(__SSE2__)
    const __m128i fend = _mm_set1_epi8(static_cast<char>(kFend));
    const __m128i fesc = _mm_set1_epi8(static_cast<char>(kFesc));
    while (end - p >= 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const int mask =
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, fend), _mm_cmpeq_epi8(chunk, fesc)));
      if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
      p += 16;
    }
#endif
    while (p < end && *p != kFend && *p != kFesc) ++p;
    return p;
  }

  FrameBuffer frame_;
  bool inFrame_ = false;
  bool escape_ = false;
};

template <class OnClose>
bool KissFrameSplitter::FeedEveryFrame(const std::uint8_t* data, std::size_t size,
                                       OnClose&& onClose) {
  const std::uint8_t* p = data;
  const std::uint8_t* const end = data + size;
  while (p < end) {
    if (!inFrame_) {
      // Skip to the first FEND; it opens the first frame.
      const void* f = std::memchr(p, kFend, static_cast<std::size_t>(end - p));
      if (!f) break;
      p = static_cast<const std::uint8_t*>(f) + 1;
      inFrame_ = true;
      frame_.Clear();
      escape_ = false;
      continue;
    }
    if (!escape_) {
      // Plain bytes up to the next FEND or FESC go in as they are.
      const std::uint8_t* special = NextSpecial(p, end);
      frame_.Append(p, static_cast<std::size_t>(special - p));
      p = special;
      if (p == end) break;
    }
    const std::uint8_t b = *p++;
    if (b == kFend) {
      // Closes this frame and opens the next one.
      escape_ = false;
      const bool goOn = onClose(static_cast<const FrameBuffer&>(frame_));
      frame_.Clear();
      if (!goOn) return false;
      continue;
    }
    if (escape_) {
      escape_ = false;
      if (b == kTfend) {
        frame_.Push(kFend);
        continue;
      }
      if (b == kTfesc) {
        frame_.Push(kFesc);
        continue;
      }
      // Not an escape pair: the FESC is dropped and the byte taken as it is.
    }
    if (b == kFesc) {
      escape_ = true;
      continue;
    }
    frame_.Push(b);
  }
  return true;
}

}  // namespace orvilex
