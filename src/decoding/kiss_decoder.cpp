#include "decoding/kiss_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "decoding/field_conversion.h"
#include "decoding/parallel_decoder.h"
#include "decoding/time_stamp.h"
#include "util/input_file.h"

namespace orvilex {

const char kNotARegularFile[] = "not a regular file";

namespace {

constexpr int kTelemetryCommandMinLength = 186;  // positions 1..186 hold the whole payload
constexpr int kPayloadStart = 18;

}  // namespace

std::string DecodeCallsign(const FrameBuffer& frame, int p) {
  char text[6];
  for (int k = 0; k < 6; ++k) text[k] = static_cast<char>(frame.At(p + k) >> 1);
  int begin = 0;
  int end = 6;
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  std::string callsign(text + begin, static_cast<std::size_t>(end - begin));
  const int ssid = (frame.At(p + 6) & 0x1E) >> 1;
  if (ssid > 0) {
    callsign.push_back('-');
    if (ssid >= 10) callsign.push_back('1');
    callsign.push_back(static_cast<char>('0' + ssid % 10));
  }
  return callsign;
}

bool IsTimeStampFrame(const FrameBuffer& frame) { return frame.Length() > 0 && frame.At(1) == 9; }

bool IsTelemetryFrame(const FrameBuffer& frame) {
  if (frame.Length() < kTelemetryCommandMinLength || frame.At(1) == 9) return false;
  // The source address (positions 9..15) names the satellite, any SSID.
  return DecodeCallsign(frame, 9).find(kSatelliteCallsign) != std::string::npos;
}

KissDecoder::KissDecoder(RecordStore& store, RawFrameLog& rawLog)
    : ownSink_(std::make_unique<StoreSink>(store, rawLog)), sink_(*ownSink_) {}

KissDecoder::KissDecoder(RecordSink& sink) : sink_(sink) {}

double KissDecoder::StampNumber(int which) const {
  return (which >= 1 && which <= 3) ? stamp_.Numbers[which - 1] : 0;
}

void KissDecoder::BeginFile() {
  fileBytesFed_ = 0;
  fileSize_ = 0;
  splitter_.Reset();
  stamp_.Numbers[0] = stamp_.Numbers[1] = stamp_.Numbers[2] = 0;
}

void KissDecoder::EndFile() {
  // A frame that the end of the file cuts off is dropped.
  splitter_.Reset();
}

bool KissDecoder::Feed(const std::uint8_t* data, std::size_t size, DecodeResult& result,
                       const FrameCallback& callback) {
  result.Bytes += size;
  const bool goOn = splitter_.FeedEveryFrame(data, size, [&](const FrameBuffer& frame) {
    ++result.Frames;
    if (frame.Length() > 0) ClassifyFrame(frame, result);
    if (callback && !callback()) {
      result.Stopped = true;
      return false;
    }
    return true;
  });
  if (!goOn) return false;
  if (callback && !callback()) {
    result.Stopped = true;
    return false;
  }
  return true;
}

void KissDecoder::ClassifyFrame(const FrameBuffer& frame, DecodeResult& result) {
  if (IsTimeStampFrame(frame)) {
    ++result.TimeStamps;
    TakeTimeStampFrame(frame);
    return;
  }
  if (!IsTelemetryFrame(frame)) return;
  TakeTelemetryFrame(frame, stamp_);
  ++result.Records;
}

bool KissDecoder::DecodeReceivedFrame(const std::uint8_t* frame, std::size_t size,
                                      const std::string& timestamp) {
  FrameBuffer received;
  received.Push(0);  // command byte 0: a data frame
  received.Append(frame, std::min<std::size_t>(size, FrameBuffer::kCapacity));
  const bool telemetry = IsTelemetryFrame(received);
  if (telemetry) {
    receivedStamp_.Text = timestamp;
    TakeTelemetryFrame(received, receivedStamp_);
  }
  return telemetry;
}

void KissDecoder::TakeTimeStampFrame(const FrameBuffer& frame) {
  const char* text = reinterpret_cast<const char*>(frame.Data()) + 1;
  ApplyTimeStampFrame(std::string_view(text, static_cast<std::size_t>(frame.Length() - 1)), stamp_);
}

void KissDecoder::TakeTelemetryFrame(const FrameBuffer& frame, const TimeStampState& stamp) {
  const int length = frame.Length();
  const bool values = sink_.NeedsValues();
  if (values) ConvertFields(frame, values_);
  sink_.TakeRecord(stamp, frame.Data() + (kPayloadStart - 1),
                   static_cast<std::size_t>(length - (kPayloadStart - 1)),
                   values ? values_ : nullptr);
}

DecodeResult KissDecoder::DecodeBytes(const std::uint8_t* data, std::size_t size,
                                      const FrameCallback& callback) {
  DecodeResult result;
  BeginFile();
  Feed(data, size, result, callback);
  EndFile();
  return result;
}

DecodeResult KissDecoder::DecodeKissLog(const std::string& path, const FrameCallback& callback) {
  DecodeResult result;
  BeginFile();
  InputFile file;
  const Status opened = file.Open(path);
  if (!opened.Ok()) {
    result.Error = opened.Error;
  } else if (!file.IsRegularFile() && (regularFilesOnly_ || !file.IsCharacterDevice())) {
    result.Error = kNotARegularFile;
  }
  if (!result.Error.empty()) {
    EndFile();
    return result;
  }
  result.Input = file.Identity();
  // A device the user named is read as it comes; a regular file up to the
  // size it has now.
  if (!file.IsRegularFile()) file.ReadDeviceAsItComes();
  result.Size = file.SizeAtOpen();
  fileSize_ = file.SizeAtOpen();
  // A large file is decoded on several threads when that was asked for.
  std::unique_ptr<ParallelDecoder> parallel;
  if (threads_ > 1 && file.IsRegularFile() && file.SizeAtOpen() >= kParallelMinimumBytes) {
    parallel = std::make_unique<ParallelDecoder>(*this, threads_);
  }
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kKissReadBlock]);
  bool goOn = true;
  for (;;) {
    const std::size_t n = file.Read(block.get(), kKissReadBlock);
    if (n == 0) {
      // The end (a file that shrank ends early), or a failed read.
      result.Error = file.Error();
      break;
    }
    fileBytesFed_ += static_cast<std::uint64_t>(n);
    goOn = parallel ? parallel->Feed(block.get(), n, result, callback)
                    : Feed(block.get(), n, result, callback);
    if (!goOn) break;
  }
  if (parallel && goOn) parallel->Flush(result, callback);
  EndFile();
  return result;
}

}  // namespace orvilex
