// The KISS decoder on arbitrary bytes. Checks what must hold of every load:
//   - no more records than FEND bytes in the input;
//   - every value and time-stamp number finite, every flag (fields 80..84) 0 or 1;
//   - one raw log line per record, each "<time stamp>: " then "XX " pairs
//     (169 to 495 of them) then CR LF, the time stamp that of the record;
//   - the flags, the two "no data" counts and the satellite time agree with
//     the payload bytes of the record's raw line;
//   - the same bytes fed in small pieces give exactly the same records and lines;
//   - a plain model of the framing rules (every FEND a boundary, bytes before
//     the first FEND skipped, escapes, 512 positions kept, a cut-off frame
//     dropped, a telemetry frame needs the whole payload and "ZU1VOD" in its
//     source address) finds the same telemetry frames with the same time
//     stamps and payload bytes.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decoding/kiss_decoder.h"
#include "decoding/raw_frame_log.h"
#include "decoding/record_store.h"
#include "fuzz_check.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The payload bytes of a raw log line whose prefix ("<stamp>: ") has been checked.
std::vector<std::uint8_t> PayloadOfLine(const std::string& line, std::size_t prefix) {
  FUZZ_CHECK(line.size() >= prefix + 2);
  FUZZ_CHECK(line.compare(line.size() - 2, 2, "\r\n") == 0);
  const std::size_t body = line.size() - 2 - prefix;
  FUZZ_CHECK(body % 3 == 0);
  std::vector<std::uint8_t> bytes;
  for (std::size_t k = prefix; k < line.size() - 2; k += 3) {
    const int hi = HexDigit(line[k]);
    const int lo = HexDigit(line[k + 1]);
    FUZZ_CHECK(hi >= 0 && lo >= 0);
    FUZZ_CHECK(line[k + 2] == ' ');
    bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return bytes;
}

struct ModelRecord {
  std::string stamp;
  std::vector<std::uint8_t> payload;
};

// The framing, escapes and classification written as plainly as possible.
std::vector<ModelRecord> ModelDecode(const std::uint8_t* data, std::size_t size) {
  std::vector<ModelRecord> records;
  std::string stamp;
  std::vector<std::uint8_t> frame;
  bool inFrame = false;
  bool escape = false;
  auto store = [&](std::uint8_t b) {
    if (frame.size() < 512) frame.push_back(b);
  };
  auto classify = [&] {
    if (frame.empty()) return;
    if (frame[0] == 9) {
      const std::string text(frame.begin() + 1, frame.end());
      if (text.find("UTC") == std::string::npos) {
        if (text.size() == 8) {
          std::uint64_t ms = 0;
          for (unsigned char c : text) ms = (ms << 8) | c;
          stamp = orvilex::FormatUtcMilliseconds(ms);
        } else {
          stamp.clear();
        }
      } else {
        stamp = text.substr(0, text.find(';'));
      }
      return;
    }
    if (frame.size() < 186) return;
    std::string source;
    for (int k = 8; k < 14; ++k) source.push_back(static_cast<char>(frame[k] >> 1));
    if (source.find("ZU1VOD") == std::string::npos) return;
    records.push_back({stamp, std::vector<std::uint8_t>(frame.begin() + 17, frame.end())});
  };
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (!inFrame) {
      if (b == 0xC0) inFrame = true;
      continue;
    }
    if (escape) {
      escape = false;
      if (b == 0xDC) {
        store(0xC0);
        continue;
      }
      if (b == 0xDD) {
        store(0xDB);
        continue;
      }
    }
    if (b == 0xC0) {
      classify();
      frame.clear();
    } else if (b == 0xDB) {
      escape = true;
    } else {
      store(b);
    }
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvilex;
  RecordStore store;
  RawFrameLog rawLog;
  KissDecoder decoder(store, rawLog);
  const DecodeResult result = decoder.DecodeBytes(data, size);

  std::size_t fends = 0;
  for (std::size_t i = 0; i < size; ++i) fends += data[i] == kFend;
  const std::size_t count = static_cast<std::size_t>(store.Count());
  FUZZ_CHECK(count <= fends);
  FUZZ_CHECK(result.Records == count);
  FUZZ_CHECK(rawLog.LineCount() == count);

  for (int n = 1; n <= store.Count(); ++n) {
    const double* values = store.Values(n);
    FUZZ_CHECK(values != nullptr);
    for (int f = 0; f < kFieldCount; ++f) FUZZ_CHECK(std::isfinite(values[f]));
    for (int f = 80; f <= 84; ++f) FUZZ_CHECK(values[f] == 0 || values[f] == 1);
    for (int w = 1; w <= 3; ++w) FUZZ_CHECK(std::isfinite(store.StampValue(n, w)));

    // The raw log writes a control character of the time stamp as a stand-in.
    std::string stamp = store.Timestamp(n);
    for (char& c : stamp) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7F) c = kControlStandIn;
    }
    const std::string line = rawLog.Line(static_cast<std::size_t>(n - 1));
    FUZZ_CHECK(line.compare(0, stamp.size(), stamp) == 0);
    FUZZ_CHECK(line.compare(stamp.size(), 2, ": ") == 0);
    const std::vector<std::uint8_t> payload = PayloadOfLine(line, stamp.size() + 2);
    FUZZ_CHECK(payload.size() >= 169 && payload.size() <= 495);
    for (int f = 80; f <= 84; ++f) FUZZ_CHECK(values[f] == (payload[160 + (f - 80)] & 1));
    FUZZ_CHECK(values[47] == payload[94] * 256.0 + payload[95]);
    FUZZ_CHECK(values[55] == payload[110] * 256.0 + payload[111]);
    const std::uint32_t clock = (std::uint32_t{payload[165]} << 24) |
                                (std::uint32_t{payload[166]} << 16) |
                                (std::uint32_t{payload[167]} << 8) | payload[168];
    FUZZ_CHECK(values[85] == clock / 10.0);
  }

  const std::vector<ModelRecord> model = ModelDecode(data, size);
  FUZZ_CHECK(model.size() == count);
  for (std::size_t i = 0; i < model.size(); ++i) {
    const int n = static_cast<int>(i + 1);
    FUZZ_CHECK(store.Timestamp(n) == model[i].stamp);
    const std::string line = rawLog.Line(i);
    FUZZ_CHECK(PayloadOfLine(line, model[i].stamp.size() + 2) == model[i].payload);
  }

  // The same bytes in pieces of 1 to 64 bytes, as block reads would split them.
  RecordStore pieceStore;
  RawFrameLog pieceLog;
  KissDecoder pieceDecoder(pieceStore, pieceLog);
  DecodeResult pieceResult;
  pieceDecoder.BeginFile();
  std::uint32_t seed = static_cast<std::uint32_t>(size) * 2654435761u + 1;
  for (std::size_t at = 0; at < size;) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t piece = std::min<std::size_t>(size - at, 1 + (seed >> 16) % 64);
    pieceDecoder.Feed(data + at, piece, pieceResult, FrameCallback());
    at += piece;
  }
  pieceDecoder.EndFile();
  FUZZ_CHECK(pieceStore.Count() == store.Count());
  FUZZ_CHECK(pieceResult.Records == result.Records);
  FUZZ_CHECK(pieceResult.Frames == result.Frames);
  for (int n = 1; n <= store.Count(); ++n) {
    FUZZ_CHECK(std::memcmp(pieceStore.Values(n), store.Values(n), sizeof(double) * kFieldCount) == 0);
    FUZZ_CHECK(pieceStore.Timestamp(n) == store.Timestamp(n));
    FUZZ_CHECK(pieceLog.Line(static_cast<std::size_t>(n - 1)) ==
               rawLog.Line(static_cast<std::size_t>(n - 1)));
  }
  return 0;
}
