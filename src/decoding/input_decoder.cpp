#include "decoding/input_decoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "decoding/frames_table_reader.h"
#include "decoding/input_kind.h"
#include "decoding/telemetry_page_reader.h"
#include "decoding/time_stamp.h"
#include "util/input_file.h"

namespace orvilex {
namespace {

constexpr std::size_t kReadBlock = std::size_t(1) << 16;

// The kind of a regular file by its first bytes; KissLog for anything that
// cannot be told (other files are left to the KISS decoder, which knows how
// to read them).
InputKind SniffKind(InputFile& file) {
  if (!file.IsRegularFile()) return InputKind::KissLog;
  InputKindSniffer sniffer;
  std::unique_ptr<char[]> block(new char[kReadBlock]);
  for (;;) {
    const std::size_t n = file.Read(block.get(), kReadBlock);
    if (n == 0 || sniffer.Feed(block.get(), n)) break;
  }
  const InputKind kind = sniffer.Kind();
  if (!file.Error().empty() || !file.Rewind()) return InputKind::KissLog;
  return kind;
}

void ReadTable(InputFile& file, ReceivedFrameList& frames, DecodeResult& result,
               const FrameCallback& callback) {
  FramesTableReader reader(frames);
  std::unique_ptr<char[]> block(new char[kReadBlock]);
  for (;;) {
    const std::size_t n = file.Read(block.get(), kReadBlock);
    if (n == 0) break;
    result.Bytes += n;
    reader.Feed(block.get(), n);
    if (callback && !callback()) {
      result.Stopped = true;
      return;
    }
  }
  reader.Finish();
  result.Error = file.Error();
}

// Reads the whole file into a buffer with the padding the JSON parser needs.
// False when the text is not JSON, and then nothing was added.
bool ReadPage(InputFile& file, ReceivedFrameList& frames, DecodeResult& result,
              const FrameCallback& callback) {
  const std::uint64_t size = file.SizeAtOpen();
  if (size > SIZE_MAX / 2) {
    result.Error = std::strerror(ENOMEM);
    return true;
  }
  PageText text(static_cast<std::size_t>(size));
  if (!text.Data()) {
    result.Error = std::strerror(ENOMEM);
    return true;
  }
  std::size_t length = 0;
  while (length < size) {
    const std::size_t n = file.Read(text.Data() + length, static_cast<std::size_t>(size - length));
    if (n == 0) break;
    length += n;
  }
  if (!file.Error().empty()) {
    result.Error = file.Error();
    return true;
  }
  if (length < size) {
    std::memset(text.Data() + length, 0, kTelemetryPagePadding);  // the file became shorter
    text.SetSize(length);
  }
  result.Bytes = length;
  switch (ReadTelemetryPage(text, frames, callback)) {
    case TelemetryPageOutcome::NotJson: return false;
    case TelemetryPageOutcome::Stopped: result.Stopped = true; return true;
    case TelemetryPageOutcome::NoEntryArray: result.NoEntryArray = true; return true;
    case TelemetryPageOutcome::Entries: return true;
  }
  return false;
}

// Only frames that the decoder would take as telemetry can become records
// or copies of one; the others need not be kept until the file is read.
bool MayBeTelemetry(const std::uint8_t* bytes, std::size_t size) {
  FrameBuffer frame;
  frame.Push(0);  // command byte 0, as DecodeReceivedFrame classifies it
  frame.Append(bytes, static_cast<int>(std::min<std::size_t>(size, FrameBuffer::kCapacity)));
  return IsTelemetryFrame(frame);
}

struct ViewHash {
  std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
};

std::string Counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void DecodeReceivedFrames(KissDecoder& decoder, ReceivedFrameList& frames, DecodeResult& result,
                          const FrameCallback& callback) {
  frames.SortByReceptionTime();
  // The records of the last 600 s by their bytes, and when each was received.
  std::unordered_map<std::string_view, std::int64_t, ViewHash> recent;
  std::deque<std::pair<std::int64_t, std::string_view>> byTime;
  std::string stamp;
  for (const ReceivedFrameList::Frame& frame : frames.Frames()) {
    while (!byTime.empty() &&
           byTime.front().first < frame.Milliseconds - kDuplicateWindowMilliseconds) {
      const auto old = recent.find(byTime.front().second);
      if (old != recent.end() && old->second == byTime.front().first) recent.erase(old);
      byTime.pop_front();
    }
    const std::string_view bytes(reinterpret_cast<const char*>(frame.Bytes), frame.Size);
    const auto earlier = recent.find(bytes);
    if (earlier != recent.end() &&
        frame.Milliseconds - earlier->second <= kDuplicateWindowMilliseconds) {
      ++result.Duplicates;
    } else {
      FormatUtcMilliseconds(static_cast<std::uint64_t>(frame.Milliseconds), stamp);
      if (decoder.DecodeReceivedFrame(frame.Bytes, frame.Size, stamp)) {
        ++result.Records;
        recent[bytes] = frame.Milliseconds;
        byTime.emplace_back(frame.Milliseconds, bytes);
      }
    }
    if (callback && !callback()) {
      result.Stopped = true;
      return;
    }
  }
}

DecodeResult DecodeInput(KissDecoder& decoder, const std::string& path,
                         const FrameCallback& callback) {
  InputKind kind = InputKind::KissLog;
  {
    InputFile file;
    if (file.Open(path).Ok()) kind = SniffKind(file);
    if (kind != InputKind::KissLog) {
      DecodeResult result;
      result.Kind = kind;
      result.Input = file.Identity();
      result.Size = file.SizeAtOpen();
      ReceivedFrameList frames;
      frames.KeepOnly(MayBeTelemetry);
      bool isExport = true;
      if (kind == InputKind::FramesTable) {
        ReadTable(file, frames, result, callback);
      } else {
        isExport = ReadPage(file, frames, result, callback);
      }
      if (isExport) {
        result.Frames = frames.Entries();
        result.Skipped = frames.Skipped();
        result.FirstSkipped = frames.FirstSkipped();
        if (!result.Stopped) DecodeReceivedFrames(decoder, frames, result, callback);
        return result;
      }
    }
  }
  // Also every file that could not be opened: the KISS decoder says why.
  return decoder.DecodeKissLog(path, callback);
}

std::string ExportCountsText(const DecodeResult& result) {
  if (result.Kind == InputKind::KissLog) return std::string();
  std::string text;
  if (result.NoEntryArray) text = "JSON without an array of entries, ";
  text += Counted(result.Records, "record", "records") + ", " +
          Counted(result.Duplicates, "duplicate", "duplicates") + " left out, " +
          Counted(result.Skipped, "entry", "entries") + " skipped";
  if (result.Skipped > 0) {
    text +=
        result.Kind == InputKind::FramesTable ? " (the first at line " : " (the first at index ";
    text += std::to_string(result.FirstSkipped) + ")";
  }
  return text;
}

}  // namespace orvilex
