// The KISS decoder on arbitrary bytes. Checks what must hold of every load:
//   - no more records than FEND bytes in the input;
//   - every value and time-stamp number finite, every flag (fields 80..84) 0 or 1;
//   - one raw log line per record, each "<time stamp>: " then "XX " pairs
//     (169 to 495 of them) then CR LF, the time stamp that of the record
//     with its control characters written as the stand-in;
//   - the flags, the two "no data" counts and the satellite time agree with
//     the payload bytes of the record's raw line;
//   - the same bytes fed in small pieces give exactly the same records and lines;
//   - the parallel decoder, with small chunks and windows, a few threads and
//     pieces of sizes drawn from the input, gives exactly the one-threaded
//     decoder's records, raw log, CSV lines, counts and time-stamp state
//     afterwards, the input taken as two files one after the other;
//   - a plain model of the framing rules (every FEND a boundary, bytes before
//     the first FEND skipped, escapes, 512 positions kept, a cut-off frame
//     dropped, a telemetry frame needs the whole payload and "ZU1VOD" in its
//     source address) finds the same telemetry frames with the same time
//     stamps and payload bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decoding/kiss_decoder.h"
#include "decoding/parallel_decoder.h"
#include "decoding/raw_frame_log.h"
#include "decoding/record_store.h"
#include "export/csv_record_sink.h"
#include "export/file_writer.h"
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

using orvilex::TimeStampState;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A small generator of the cut positions, seeded from the input.
struct Lcg {
  std::uint32_t state;
  std::uint32_t Next(std::uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % bound;
  }
};

// How the parallel decoder is run on one input: threads, chunk size, the
// largest piece handed to Feed at a time.
struct Cut {
  unsigned threads;
  std::size_t chunkBytes;
  std::size_t maxPiece;
};

// The input as two files, split where its first byte says, as a load
// decodes them: the time-stamp text carries on from a load before, the
// numbers start afresh in each file.
struct TwoFiles {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t split;
};

TimeStampState EarlierLoad() {
  TimeStampState state;
  state.Text = "2014-09-08 10:00:00 UTC";
  state.Numbers[0] = 1.5;
  state.Numbers[1] = -2;
  state.Numbers[2] = 3;
  return state;
}

struct Outcome {
  orvilex::DecodeResult result;
  TimeStampState after;
};

// Decodes both files into decoder's sink, in one piece each (cut null) or
// through the parallel decoder in pieces.
Outcome DecodeTwoFiles(orvilex::KissDecoder& decoder, const TwoFiles& input, const Cut* cut,
                       std::uint32_t seed) {
  using namespace orvilex;
  Outcome outcome;
  decoder.SetTimeStamp(EarlierLoad());
  Lcg random{seed};
  const std::size_t bounds[3] = {0, input.split, input.size};
  for (int file = 0; file < 2; ++file) {
    const std::uint8_t* begin = input.data + bounds[file];
    const std::size_t size = bounds[file + 1] - bounds[file];
    decoder.BeginFile();
    if (!cut) {
      decoder.Feed(begin, size, outcome.result, FrameCallback());
    } else {
      ParallelDecoder parallel(decoder, cut->threads, cut->chunkBytes);
      FUZZ_CHECK(parallel.Threads() >= 1 && parallel.Threads() <= cut->threads);
      for (std::size_t at = 0; at < size;) {
        const std::size_t piece = std::min<std::size_t>(
            size - at, 1 + random.Next(static_cast<std::uint32_t>(cut->maxPiece)));
        FUZZ_CHECK(parallel.Feed(begin + at, piece, outcome.result, FrameCallback()));
        at += piece;
      }
      FUZZ_CHECK(parallel.Flush(outcome.result, FrameCallback()));
    }
    decoder.EndFile();
  }
  outcome.after = decoder.TimeStamp();
  return outcome;
}

void CheckSameOutcome(const Outcome& a, const Outcome& b) {
  FUZZ_CHECK(a.result.Bytes == b.result.Bytes);
  FUZZ_CHECK(a.result.Frames == b.result.Frames);
  FUZZ_CHECK(a.result.TimeStamps == b.result.TimeStamps);
  FUZZ_CHECK(a.result.Records == b.result.Records);
  FUZZ_CHECK(!a.result.Stopped && !b.result.Stopped);
  FUZZ_CHECK(a.after.Text == b.after.Text);
  for (int k = 0; k < 3; ++k) FUZZ_CHECK(SameBits(a.after.Numbers[k], b.after.Numbers[k]));
}

// The parallel decoder against the one-threaded one, on the store and raw
// log (records handed on from the workers) and on the CSV lines (formatted
// on the workers).
void CheckParallelAgrees(const std::uint8_t* data, std::size_t size) {
  using namespace orvilex;
  const std::uint8_t b0 = size > 0 ? data[0] : 0;
  const std::uint8_t b1 = size > 1 ? data[1] : 0;
  const std::uint8_t b2 = size > 2 ? data[2] : 0;
  const TwoFiles input{data, size, size * b0 / 256};
  const std::uint32_t seed = static_cast<std::uint32_t>(size) * 2246822519u + b1 * 131u + b2;

  RecordStore store;
  RawFrameLog rawLog;
  KissDecoder decoder(store, rawLog);
  const Outcome expected = DecodeTwoFiles(decoder, input, nullptr, seed);
  const char separator = (b2 & 1) ? ',' : '.';
  StringSink csvText;
  CsvRecordSink csv(csvText, separator);
  KissDecoder csvDecoder(csv);
  CheckSameOutcome(expected, DecodeTwoFiles(csvDecoder, input, nullptr, seed));
  FUZZ_CHECK(csv.Records() == static_cast<std::size_t>(store.Count()));

  // The smallest chunks, and ones drawn from the input: 64 to 1024 bytes,
  // so that windows of a few frames are cut between and inside frames.
  const Cut cuts[] = {
      {2, 64, 1 + b1 % 16u},
      {2u + b1 % 4u, std::size_t{64} << (b2 % 5), 1 + (std::size_t{b1} << (b2 % 5))},
  };
  for (const Cut& cut : cuts) {
    RecordStore parallelStore;
    RawFrameLog parallelLog;
    KissDecoder parallelDecoder(parallelStore, parallelLog);
    CheckSameOutcome(expected, DecodeTwoFiles(parallelDecoder, input, &cut, seed));
    FUZZ_CHECK(parallelStore.Count() == store.Count());
    for (int n = 1; n <= store.Count(); ++n) {
      FUZZ_CHECK(parallelStore.Timestamp(n) == store.Timestamp(n));
      for (int k = 1; k <= 3; ++k) {
        FUZZ_CHECK(SameBits(parallelStore.StampValue(n, k), store.StampValue(n, k)));
      }
      FUZZ_CHECK(
          std::memcmp(parallelStore.Values(n), store.Values(n), sizeof(double) * kFieldCount) == 0);
    }
    FUZZ_CHECK(parallelLog.Text() == rawLog.Text());

    StringSink parallelText;
    CsvRecordSink parallelCsv(parallelText, separator);
    KissDecoder parallelCsvDecoder(parallelCsv);
    CheckSameOutcome(expected, DecodeTwoFiles(parallelCsvDecoder, input, &cut, seed));
    FUZZ_CHECK(parallelCsv.Records() == csv.Records());
    FUZZ_CHECK(parallelText.text == csvText.text);
  }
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
    FUZZ_CHECK(std::memcmp(pieceStore.Values(n), store.Values(n), sizeof(double) * kFieldCount) ==
               0);
    FUZZ_CHECK(pieceStore.Timestamp(n) == store.Timestamp(n));
    FUZZ_CHECK(pieceLog.Line(static_cast<std::size_t>(n - 1)) ==
               rawLog.Line(static_cast<std::size_t>(n - 1)));
  }

  CheckParallelAgrees(data, size);
  return 0;
}
