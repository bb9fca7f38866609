#pragma once
// Cuts a KISS byte stream into unescaped frames with the same rules as the
// log decoder: every FEND closes the frame being assembled and opens the
// next, bytes before the first FEND are skipped, empty frames are not
// passed on, FESC TFEND / FESC TFESC stand for FEND / FESC and FESC before
// any other byte is dropped. A frame keeps at most 512 bytes, so a stream
// of garbage costs no memory.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "decoding/frame_buffer.h"

namespace orvilex {

class KissFrameSplitter {
 public:
  // Gets every closed, non-empty frame; returning false stops Feed at once.
  using FrameSink = std::function<bool(const FrameBuffer& frame)>;

  // A new stream: a frame begun on the old one is dropped.
  void Reset();

  // Takes the next bytes of the stream. False when the sink stopped it;
  // the bytes after the frame that stopped it are not taken.
  bool Feed(const std::uint8_t* data, std::size_t size, const FrameSink& sink);

  // A frame has been opened and not closed yet.
  bool InFrame() const { return inFrame_ && (frame_.Length() > 0 || escape_); }

 private:
  FrameBuffer frame_;
  bool inFrame_ = false;
  bool escape_ = false;
};

}  // namespace orvilex
