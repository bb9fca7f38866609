/*
 * Runs a small state machine over KISS bytes and hands each unescaped frame to a sink. The open
 * frame, inFrame_ and escape_ live on between Feed calls, so a frame or even an escape pair may be
 * split over two calls. Reset goes back to skipping up to the next FEND.
 */
#include "live/kiss_frame_splitter.h"

#include <cstring>

#include "decoding/kiss_decoder.h"

namespace orvilex {

void KissFrameSplitter::Reset() {
  frame_.Clear();
  inFrame_ = false;
  escape_ = false;
}

bool KissFrameSplitter::Feed(const std::uint8_t* data, std::size_t size, const FrameSink& sink) {
  const std::uint8_t* p = data;
  const std::uint8_t* const end = data + size;
  while (p < end) {
    if (!inFrame_) {
      const void* f = std::memchr(p, kFend, static_cast<std::size_t>(end - p));
      if (!f) return true;
      p = static_cast<const std::uint8_t*>(f) + 1;
      inFrame_ = true;
      frame_.Clear();
      escape_ = false;
      continue;
    }
    const std::uint8_t b = *p++;
    // FEND is tested before the escape state, so a FEND right after FESC still closes the frame.
    if (b == kFend) {
      escape_ = false;
      const bool goOn = frame_.Length() == 0 || sink(frame_);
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
