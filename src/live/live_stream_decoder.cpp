/*
 * Cuts received bytes into frames, records each frame and decodes it from the recorded bytes. Feed
 * drives the splitter, which calls TakeFrame for each closed frame; TakeFrame gathers the frame
 * and any time-stamp frames it needs in chunk_, appends that to the recorder and then feeds it to
 * the decoder. Both ends of a connection reset the splitter, while recordingStamp_ carries on
 * across connections, as the recording does.
 */
#include "live/live_stream_decoder.h"

#include <chrono>
#include <string_view>
#include <utility>

namespace orvilex {

std::int64_t LiveStreamDecoder::SystemClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t LiveStreamDecoder::SteadyClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// StartedEmpty is read once, here, so the recorder has to be opened before. A file with earlier
// content may leave a reader with any numbers, so they count as unknown.
LiveStreamDecoder::LiveStreamDecoder(KissDecoder& decoder, KissRecorder& recorder, Clock clock)
    : decoder_(decoder),
      recorder_(recorder),
      clock_(std::move(clock)),
      recordingNumbersKnown_(recorder.StartedEmpty()) {}

void LiveStreamDecoder::BeginConnection() {
  if (inConnection_) EndConnection();
  inConnection_ = true;
  connectionFresh_ = true;
  stampSinceTelemetry_ = false;
  splitter_.Reset();
  decoder_.BeginFile();
  result_ = DecodeResult();
}

void LiveStreamDecoder::EndConnection() {
  if (!inConnection_) return;
  inConnection_ = false;
  splitter_.Reset();  // a frame cut off by the loss is dropped
  decoder_.EndFile();
}

// Bytes fed outside a connection begin one. A stop asked for by afterRecord still returns success;
// only a failed append gives a failure.
Status LiveStreamDecoder::Feed(const std::uint8_t* data, std::size_t size,
                               const std::function<bool()>& afterRecord) {
  if (!inConnection_) BeginConnection();
  failure_ = Status::Success();
  splitter_.Feed(data, size,
                 [&](const FrameBuffer& frame) { return TakeFrame(frame, afterRecord); });
  return failure_;
}

bool LiveStreamDecoder::TakeFrame(const FrameBuffer& frame,
                                  const std::function<bool()>& afterRecord) {
  chunk_.clear();
  const bool telemetry = IsTelemetryFrame(frame);
  const bool stamp = IsTimeStampFrame(frame);
  if (connectionFresh_) {
    connectionFresh_ = false;
    const bool zero = recordingStamp_.Numbers[0] == 0 && recordingStamp_.Numbers[1] == 0 &&
                      recordingStamp_.Numbers[2] == 0;
    // The numbers can be unknown only until this first reset; from then on recordingStamp_ follows
    // every time-stamp frame put in chunk_.
    if (!recordingNumbersKnown_ || !zero) {
      AppendTimeStampFrame(FormatUtcMilliseconds(static_cast<std::uint64_t>(clock_())) + ";0;0;0");
      recordingNumbersKnown_ = true;
    }
  }
  // The reset frame above does not set stampSinceTelemetry_, so a telemetry frame that opens a
  // connection can get both frames.
  if (telemetry && !stampSinceTelemetry_) {
    AppendTimeStampFrame(FormatUtcMilliseconds(static_cast<std::uint64_t>(clock_())));
  }
  AppendFrame(frame.Data(), static_cast<std::size_t>(frame.Length()));
  if (stamp) {
    // Skips the command byte. The splitter passes on no empty frames, so the length here is at
    // least 1.
    ApplyTimeStampFrame(std::string_view(reinterpret_cast<const char*>(frame.Data()) + 1,
                                         static_cast<std::size_t>(frame.Length() - 1)),
                        recordingStamp_);
  }

  // Recorded first; decoded only from the bytes that are in the recording.
  failure_ = recorder_.Append(chunk_.data(), chunk_.size(), SteadyClockMs());
  if (!failure_.Ok()) return false;
  const std::uint64_t before = result_.Records;
  decoder_.Feed(chunk_.data(), chunk_.size(), result_, {});
  if (stamp) stampSinceTelemetry_ = true;
  if (telemetry) stampSinceTelemetry_ = false;
  // Comparing the counts keeps afterRecord from running for a frame that added no record.
  if (result_.Records != before) {
    records_ += result_.Records - before;
    if (afterRecord && !afterRecord()) return false;
  }
  return true;
}

void LiveStreamDecoder::AppendTimeStampFrame(const std::string& text) {
  std::vector<std::uint8_t> content;
  content.reserve(text.size() + 1);
  content.push_back(9);
  content.insert(content.end(), text.begin(), text.end());
  AppendFrame(content.data(), content.size());
  ApplyTimeStampFrame(text, recordingStamp_);
}

void LiveStreamDecoder::AppendFrame(const std::uint8_t* content, std::size_t length) {
  // Each frame gets its own opening and closing FEND, so two meet between neighbours; the empty
  // frame they enclose is skipped on reading.
  chunk_.push_back(kFend);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t b = content[i];
    if (b == kFend) {
      chunk_.push_back(kFesc);
      chunk_.push_back(kTfend);
    } else if (b == kFesc) {
      chunk_.push_back(kFesc);
      chunk_.push_back(kTfesc);
    } else {
      chunk_.push_back(b);
    }
  }
  chunk_.push_back(kFend);
}

}  // namespace orvilex
