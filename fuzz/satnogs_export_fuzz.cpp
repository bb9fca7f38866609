// The readers of SatNOGS frame exports on arbitrary bytes, each input read
// both as a frames table and as a telemetry API page. Checks:
//   - frames table: the reader finds exactly the entries and skipped lines of
//     a plain model of the format (lines split at LF, blank lines passed
//     over, "YYYY-MM-DD HH:MM:SS|HEX" with an optional final CR, the time
//     read by ParseTableTime), with the same times, line numbers and bytes;
//   - the same bytes fed in pieces of 1 to 64 bytes give the same entries;
//   - telemetry page: an outcome other than Entries adds nothing; entries and
//     skipped ones are numbered from 0 in order, with times in range;
//   - decoding what either reader found: records and copies left out are no
//     more than the frames, the records' time stamps are in order and read
//     back as the times they came from, numbers 0, one raw log line each.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decoding/frames_table_reader.h"
#include "decoding/input_decoder.h"
#include "decoding/kiss_decoder.h"
#include "decoding/raw_frame_log.h"
#include "decoding/received_frame_list.h"
#include "decoding/record_store.h"
#include "decoding/telemetry_page_reader.h"
#include "decoding/time_stamp.h"
#include "fuzz_check.h"

namespace {

using orvilex::ReceivedFrameList;

struct Entry {
  std::int64_t ms;
  std::uint64_t place;
  std::vector<std::uint8_t> bytes;
  bool operator==(const Entry& o) const {
    return ms == o.ms && place == o.place && bytes == o.bytes;
  }
};

struct Table {
  std::vector<Entry> entries;
  std::vector<std::uint64_t> skipped;
};

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The format written as plainly as possible.
Table ModelTable(const std::string& text) {
  Table table;
  std::uint64_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.empty() || line == "\r") continue;
    if (line.back() == '\r') line.pop_back();
    const auto ms = line.size() >= 20 && line[19] == '|'
                        ? orvilex::ParseTableTime(std::string_view(line).substr(0, 19))
                        : std::nullopt;
    const std::string hex = line.size() >= 20 ? line.substr(20) : std::string();
    bool good = ms.has_value() && hex.size() % 2 == 0;
    std::vector<std::uint8_t> bytes;
    for (std::size_t k = 0; good && k < hex.size(); k += 2) {
      const int hi = Hex(hex[k]);
      const int lo = Hex(hex[k + 1]);
      good = hi >= 0 && lo >= 0;
      bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    if (good) {
      table.entries.push_back({*ms, number, bytes});
    } else {
      table.skipped.push_back(number);
    }
  }
  return table;
}

std::vector<Entry> EntriesOf(const ReceivedFrameList& frames) {
  std::vector<Entry> entries;
  for (const auto& f : frames.Frames()) {
    entries.push_back(
        {f.Milliseconds, f.Place, std::vector<std::uint8_t>(f.Bytes, f.Bytes + f.Size)});
  }
  return entries;
}

void CheckDecoded(ReceivedFrameList& frames) {
  orvilex::RecordStore store;
  orvilex::RawFrameLog rawLog;
  orvilex::KissDecoder decoder(store, rawLog);
  orvilex::DecodeResult result;
  const std::size_t frameCount = frames.Frames().size();
  orvilex::DecodeReceivedFrames(decoder, frames, result);
  FUZZ_CHECK(result.Records + result.Duplicates <= frameCount);
  FUZZ_CHECK(store.Count() == static_cast<int>(result.Records));
  FUZZ_CHECK(rawLog.LineCount() == result.Records);
  FUZZ_CHECK(decoder.CurrentTimestamp().empty());
  std::int64_t last = -1;
  for (int n = 1; n <= store.Count(); ++n) {
    const std::string stamp(store.Timestamp(n));
    const auto ms = orvilex::ParseReceptionTime(stamp);
    FUZZ_CHECK(ms.has_value());
    FUZZ_CHECK(*ms >= last && *ms <= orvilex::kLastReadableMillisecond);
    last = *ms;
    for (int w = 1; w <= 3; ++w) FUZZ_CHECK(store.StampValue(n, w) == 0);
    FUZZ_CHECK(
        rawLog.Line(static_cast<std::size_t>(n - 1)).compare(0, stamp.size() + 2, stamp + ": ") ==
        0);
  }
}

void CheckTable(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Table model = ModelTable(text);

  ReceivedFrameList frames;
  orvilex::FramesTableReader reader(frames);
  reader.Feed(text.data(), text.size());
  reader.Finish();
  FUZZ_CHECK(EntriesOf(frames) == model.entries);
  FUZZ_CHECK(frames.Skipped() == model.skipped.size());
  if (!model.skipped.empty()) FUZZ_CHECK(frames.FirstSkipped() == model.skipped.front());

  ReceivedFrameList pieces;
  orvilex::FramesTableReader pieceReader(pieces);
  std::uint32_t seed = static_cast<std::uint32_t>(size) * 2654435761u + 7;
  for (std::size_t at = 0; at < size;) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t piece = std::min<std::size_t>(size - at, 1 + (seed >> 16) % 64);
    pieceReader.Feed(text.data() + at, piece);
    at += piece;
  }
  pieceReader.Finish();
  FUZZ_CHECK(EntriesOf(pieces) == model.entries);
  FUZZ_CHECK(pieces.Skipped() == frames.Skipped());

  CheckDecoded(frames);
}

void CheckPage(const std::uint8_t* data, std::size_t size) {
  orvilex::PageText text(size);
  FUZZ_CHECK(text.Data() != nullptr);
  if (size > 0) std::memcpy(text.Data(), data, size);
  ReceivedFrameList frames;
  const auto outcome = orvilex::ReadTelemetryPage(text, frames);
  if (outcome != orvilex::TelemetryPageOutcome::Entries) {
    FUZZ_CHECK(frames.Frames().empty() && frames.Skipped() == 0 && frames.Entries() == 0);
    return;
  }
  FUZZ_CHECK(frames.Entries() == frames.Frames().size());
  std::uint64_t previous = 0;
  bool first = true;
  for (const auto& f : frames.Frames()) {
    FUZZ_CHECK(first || f.Place > previous);
    FUZZ_CHECK(f.Milliseconds >= 0 && f.Milliseconds <= orvilex::kLastReadableMillisecond);
    previous = f.Place;
    first = false;
  }
  FUZZ_CHECK(frames.Frames().size() + frames.Skipped() <= size);
  CheckDecoded(frames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckTable(data, size);
  CheckPage(data, size);
  return 0;
}
