#pragma once
// Decodes KISS log files: reassembles and unescapes frames, takes time-stamp
// frames (command 9) and keeps the telemetry frames of ZU1VOD as records.
//
// Framing: every FEND closes the frame being assembled and opens the next;
// bytes before the first FEND are skipped, empty frames are ignored and a
// frame cut off by the end of the file is dropped. FESC TFEND and FESC TFESC
// stand for FEND and FESC; FESC before any other byte is dropped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "decoding/frame_buffer.h"
#include "decoding/input_kind.h"
#include "decoding/kiss_frame_splitter.h"
#include "decoding/raw_frame_log.h"
#include "decoding/record_sink.h"
#include "decoding/record_store.h"
#include "decoding/time_stamp.h"
#include "util/file_identity.h"

namespace orvilex {

// Called after every frame and after every block read from the file.
// Returning false stops decoding at once.
using FrameCallback = std::function<bool()>;

// DecodeKissLog reads a file in blocks of this many bytes (the callback also
// runs after each).
constexpr std::size_t kKissReadBlock = std::size_t(1) << 16;

// What decoding one input gave. Error empty: the input was read to its end
// (or until the callback stopped it).
struct DecodeResult {
  std::string Error;     // why the input could not be read; empty otherwise
  bool Stopped = false;  // the callback asked to stop
  InputKind Kind = InputKind::KissLog;
  std::uint64_t Bytes = 0;
  std::uint64_t Frames = 0;      // frames closed by a FEND (empty ones included), or entries read
  std::uint64_t TimeStamps = 0;  // time-stamp frames
  std::uint64_t Records = 0;     // telemetry records appended
  std::uint64_t Size = 0;        // bytes the file had when it was opened (0: not known)
  FileIdentity Input;            // the file that was read
  // Frames tables and telemetry pages only:
  std::uint64_t Duplicates = 0;    // frames left out as copies of an earlier record
  std::uint64_t Skipped = 0;       // entries that could not be read
  std::uint64_t FirstSkipped = 0;  // line (from 1) or index (from 0) of the first one
  bool NoEntryArray = false;       // a page that is JSON without an array of entries
};

// The reason given when an input is neither a regular file nor an accepted
// character device.
extern const char kNotARegularFile[];  // "not a regular file"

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
  // The file is opened without blocking and read up to the size it had
  // then (bytes appended while it is read are not), so a growing log ends.
  // Regular files are read; a character device (a terminal, /dev/null) too
  // unless SetRegularFilesOnly(true); anything else (a FIFO, a socket) is
  // not, with the reason kNotARegularFile.
  DecodeResult DecodeKissLog(const std::string& path, const FrameCallback& callback = {});
  // The window reads regular files only: a device or a pipe could block it.
  void SetRegularFilesOnly(bool only) { regularFilesOnly_ = only; }

  // The same on bytes in memory, for callers that have them already.
  DecodeResult DecodeBytes(const std::uint8_t* data, std::size_t size,
                           const FrameCallback& callback = {});

  // One AX.25 frame (destination address first, no KISS command byte) that
  // was received at a known time, as a station network exports them: it is
  // classified as a KISS frame with command byte 0, and a telemetry frame
  // becomes a record with the time-stamp text given and the numbers 0, 0, 0.
  // The decoder's own time stamp and numbers stay as they were. True when a
  // record was made.
  bool DecodeReceivedFrame(const std::uint8_t* frame, std::size_t size,
                           const std::string& timestamp);

  // Streaming use: BeginFile, Feed any number of times, EndFile.
  void BeginFile();
  bool Feed(const std::uint8_t* data, std::size_t size, DecodeResult& result,
            const FrameCallback& callback);
  void EndFile();

  const std::string& CurrentTimestamp() const { return stamp_.Text; }
  // How far the file being decoded is: bytes fed since BeginFile, and the
  // size the file had when it was opened (0 when not known).
  std::uint64_t FileBytesFed() const { return fileBytesFed_; }
  std::uint64_t FileSize() const { return fileSize_; }
  // Sets both, for a file decoded elsewhere whose records are handed on here.
  void SetFileProgress(std::uint64_t bytesFed, std::uint64_t size) {
    fileBytesFed_ = bytesFed;
    fileSize_ = size;
  }
  double StampNumber(int which) const;  // 1..3
  // The time-stamp text and numbers in force, and setting them (a decoder
  // that goes on from where decoding elsewhere left off).
  const TimeStampState& TimeStamp() const { return stamp_; }
  void SetTimeStamp(const TimeStampState& stamp) { stamp_ = stamp; }
  RecordSink& Sink() { return sink_; }
  // Threads that DecodeKissLog may use for a large file (1: this one only).
  // The records are the same whatever the number.
  void SetThreads(unsigned threads) { threads_ = threads < 1 ? 1 : threads; }
  unsigned Threads() const { return threads_; }

 private:
  void ClassifyFrame(const FrameBuffer& frame, DecodeResult& result);
  void TakeTimeStampFrame(const FrameBuffer& frame);
  void TakeTelemetryFrame(const FrameBuffer& frame, const TimeStampState& stamp);

  std::unique_ptr<StoreSink> ownSink_;  // when constructed with a store
  RecordSink& sink_;
  KissFrameSplitter splitter_;
  bool regularFilesOnly_ = false;
  std::uint64_t fileBytesFed_ = 0;
  std::uint64_t fileSize_ = 0;
  TimeStampState stamp_;
  TimeStampState receivedStamp_;  // for frames with a reception time: numbers stay 0
  unsigned threads_ = 1;
  double values_[kFieldCount] = {};
};

}  // namespace orvilex
