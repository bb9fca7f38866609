#pragma once
// Decodes the KISS byte stream of a station's TCP server as it arrives and
// records it, so that opening the recording later gives the same records,
// time stamps and raw log lines as were decoded live.
//
// Each connection is one file for the KissDecoder: a frame that a lost
// connection cuts off is dropped, never joined to the next connection's
// bytes, and the three time-stamp numbers start at 0. A telemetry frame with
// no time-stamp frame of its connection since the previous telemetry frame
// gets the local time of its arrival, "YYYY-MM-DD HH:MM:SS.mmm UTC".
//
// What is decoded is exactly what is written: every frame is written to the
// recording first, re-escaped, behind a text time-stamp frame (command 9)
// when it got a local time, and only then decoded from those same bytes. A
// recording holds several connections as one file, so before the first
// frame of a connection that finds the recording's numbers not known to be
// 0, a time-stamp frame "<local time>;0;0;0" puts them back to 0 for a
// reader of the file, as the start of the connection did for the live
// decoder.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "decoding/kiss_decoder.h"
#include "decoding/kiss_frame_splitter.h"
#include "decoding/time_stamp.h"
#include "live/kiss_recorder.h"
#include "util/status.h"

namespace orvilex {

class LiveStreamDecoder {
 public:
  // Milliseconds since 1970-01-01 UTC.
  using Clock = std::function<std::int64_t()>;
  static std::int64_t SystemClockMs();
  // Milliseconds of a steady clock, for the recorder's flushes.
  static std::int64_t SteadyClockMs();

  // The recorder must be open; both must outlive this object.
  LiveStreamDecoder(KissDecoder& decoder, KissRecorder& recorder, Clock clock = SystemClockMs);

  // A connection was made / was lost (or ended).
  void BeginConnection();
  void EndConnection();

  // Takes received bytes. afterRecord, when given, runs after every
  // telemetry record; returning false stops at once (the bytes after that
  // frame are not taken). A failure is the recording's: the frame it was
  // writing was not decoded, and nothing more should be fed.
  Status Feed(const std::uint8_t* data, std::size_t size,
              const std::function<bool()>& afterRecord = {});

  // Telemetry records decoded since this object was made.
  std::uint64_t Records() const { return records_; }
  bool InConnection() const { return inConnection_; }
  // The numbers that a reader of the recording holds now, when known.
  bool RecordingNumbersKnown() const { return recordingNumbersKnown_; }

 private:
  bool TakeFrame(const FrameBuffer& frame, const std::function<bool()>& afterRecord);
  void AppendTimeStampFrame(const std::string& text);
  void AppendFrame(const std::uint8_t* content, std::size_t length);

  KissDecoder& decoder_;
  KissRecorder& recorder_;
  Clock clock_;
  KissFrameSplitter splitter_;
  bool inConnection_ = false;
  bool connectionFresh_ = false;      // no frame of this connection taken yet
  bool stampSinceTelemetry_ = false;  // a time-stamp frame came since the last telemetry frame
  TimeStampState recordingStamp_;     // what a reader of the recording holds
  bool recordingNumbersKnown_ = false;
  std::vector<std::uint8_t> chunk_;  // the bytes of one frame, as recorded
  DecodeResult result_;
  Status failure_;
  std::uint64_t records_ = 0;
};

}  // namespace orvilex
