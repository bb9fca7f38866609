#pragma once
// Decodes KISS log files: reassembles and unescapes frames, takes time-stamp
// frames (command 9) and keeps the telemetry frames of ZU1VOD as records.
//
// Framing: every FEND closes the frame being assembled and opens the next;
// bytes before the first FEND are skipped, empty frames are ignored and a
// frame cut off by the end of the file is dropped. FESC TFEND and FESC TFESC
// stand for FEND and FESC; FESC before any other byte is dropped.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "decoding/frame_buffer.h"
#include "decoding/raw_frame_log.h"
#include "decoding/record_sink.h"
#include "decoding/record_store.h"
#include "decoding/time_stamp.h"

namespace orvilex {

constexpr std::uint8_t kFend = 0xC0;
constexpr std::uint8_t kFesc = 0xDB;
constexpr std::uint8_t kTfend = 0xDC;
constexpr std::uint8_t kTfesc = 0xDD;

// Called after every frame and after every block read from the file.
// Returning false stops decoding at once.
using FrameCallback = std::function<bool()>;

// What decoding one input gave. Error empty: the input was read to its end
// (or until the callback stopped it).
struct DecodeResult {
  std::string Error;       // why the input could not be read; empty otherwise
  bool Stopped = false;    // the callback asked to stop
  std::uint64_t Bytes = 0;
  std::uint64_t Frames = 0;      // frames closed by a FEND, empty ones included
  std::uint64_t TimeStamps = 0;  // time-stamp frames
  std::uint64_t Records = 0;     // telemetry records appended
};

// Text of the AX.25 address whose six shifted call-sign bytes start at
// position p and whose SSID byte follows them ("ZU1VOD-1").
std::string DecodeCallsign(const FrameBuffer& frame, int p);

// The call sign that telemetry frames come from.
constexpr char kSatelliteCallsign[] = "ZU1VOD";

// How an assembled frame is taken: a time-stamp frame (command byte 9, any
// length), a telemetry frame (the whole payload, from the satellite), or
// neither.
bool IsTimeStampFrame(const FrameBuffer& frame);
bool IsTelemetryFrame(const FrameBuffer& frame);

class KissDecoder {
 public:
  // Records go to the store and the raw log.
  KissDecoder(RecordStore& store, RawFrameLog& rawLog);
  // Records go to sink, which must outlive the decoder.
  explicit KissDecoder(RecordSink& sink);
  KissDecoder(const KissDecoder&) = delete;
  KissDecoder& operator=(const KissDecoder&) = delete;

  // Decodes one file and appends its records. The time-stamp text carries on
  // from earlier files; the escape state and the three numbers start afresh.
  DecodeResult DecodeKissLog(const std::string& path, const FrameCallback& callback = {});

  // The same on bytes in memory, for callers that have them already.
  DecodeResult DecodeBytes(const std::uint8_t* data, std::size_t size,
                           const FrameCallback& callback = {});

  // Streaming use: BeginFile, Feed any number of times, EndFile.
  void BeginFile();
  bool Feed(const std::uint8_t* data, std::size_t size, DecodeResult& result,
            const FrameCallback& callback);
  void EndFile();

  const std::string& CurrentTimestamp() const { return stamp_.Text; }
  double StampNumber(int which) const;  // 1..3
  // The time-stamp text and numbers in force, and setting them (a decoder
  // that goes on from where decoding elsewhere left off).
  const TimeStampState& TimeStamp() const { return stamp_; }
  void SetTimeStamp(const TimeStampState& stamp) { stamp_ = stamp; }
  RecordSink& Sink() { return sink_; }
  // Threads that DecodeKissLog may use for a large file (1: this one only).
  // The records are the same whatever the number.
  void SetThreads(unsigned threads) { threads_ = threads < 1 ? 1 : threads; }

 private:
  void ClassifyFrame(DecodeResult& result);
  void TakeTimeStampFrame();
  void TakeTelemetryFrame();

  std::unique_ptr<StoreSink> ownSink_;  // when constructed with a store
  RecordSink& sink_;
  FrameBuffer frame_;
  bool inFrame_ = false;
  bool escape_ = false;
  TimeStampState stamp_;
  unsigned threads_ = 1;
  double values_[kFieldCount] = {};
};

}  // namespace orvilex
