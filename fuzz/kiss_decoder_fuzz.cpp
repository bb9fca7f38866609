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
//   - the input cut into several small files (some of them empty, one name
//     missing) and loaded as one load, a file per worker, gives exactly the
//     one-threaded load's records, raw log, CSV and raw log lines, callbacks
//     with their reports, and time-stamp state, also when the progress
//     callback stops the load at a call drawn from the input;
//   - a plain model of the framing rules (every FEND a boundary, bytes before
//     the first FEND skipped, escapes, 512 positions kept, a cut-off frame
//     dropped, a telemetry frame needs the whole payload and "ZU1VOD" in its
//     source address) finds the same telemetry frames with the same time
//     stamps and payload bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "decoding/kiss_decoder.h"
#include "decoding/load_decoder.h"
#include "decoding/parallel_decoder.h"
#include "decoding/raw_frame_log.h"
#include "decoding/record_store.h"
#include "export/csv_record_sink.h"
#include "export/file_writer.h"
#include "export/raw_log_sink.h"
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

// A directory of this process for the files of one load, rewritten for
// every input.
constexpr int kLoadFiles = 6;

std::string LoadFilePath(int i) {
  static const std::string* const directory = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvilex-load-fuzz-XXXXXX";
    FUZZ_CHECK(::mkdtemp(&pattern[0]) != nullptr);
    const std::string* path = new std::string(pattern);  // outlives atexit
    std::atexit([] {
      for (int k = 0; k < kLoadFiles; ++k) std::remove(LoadFilePath(k).c_str());
      ::rmdir(LoadFilePath(-1).c_str());
    });
    return path;
  }();
  if (i < 0) return *directory;
  return *directory + "/part-" + std::to_string(i) + ".kss";
}

// What a load showed its callbacks, in order.
struct LoadSeen {
  std::vector<std::string> calls;
  orvilex::LoadSummary summary;
  std::vector<orvilex::FileIdentity> inputs;
  TimeStampState after;
};

std::string Counts(const orvilex::DecodeResult& r) {
  return r.Error + "|" + std::to_string(r.Stopped) + "|" + std::to_string(r.Bytes) + "|" +
         std::to_string(r.Frames) + "|" + std::to_string(r.TimeStamps) + "|" +
         std::to_string(r.Records) + "|" + std::to_string(r.Size) + "|" +
         std::to_string(r.Input.Valid);
}

void LoadFiles(orvilex::KissDecoder& decoder, unsigned threads,
               const std::vector<std::string>& paths, long stopAt,
               const std::function<std::size_t()>& records, LoadSeen& seen) {
  using namespace orvilex;
  decoder.SetThreads(threads);
  decoder.SetTimeStamp(EarlierLoad());
  long calls = 0;
  LoadCallbacks callbacks;
  callbacks.BeforeInput = [&](const std::string& path) {
    seen.calls.push_back("before " + path + " " + std::to_string(records()));
    return true;
  };
  callbacks.Progress = [&] {
    const TimeStampState& state = decoder.TimeStamp();
    char numbers[80];
    std::snprintf(numbers, sizeof numbers, "%a %a %a", state.Numbers[0], state.Numbers[1],
                  state.Numbers[2]);
    seen.calls.push_back("progress " + std::to_string(records()) + " " + state.Text + " " +
                         numbers + " " + std::to_string(decoder.FileBytesFed()));
    return calls++ != stopAt;
  };
  callbacks.AfterInput = [&](const InputReport& report) {
    seen.calls.push_back("after " + report.Path + " " + Counts(report.Result) + " " +
                         std::to_string(records()));
    return true;
  };
  seen.summary = DecodeLoad(decoder, paths, callbacks, nullptr, &seen.inputs);
  seen.after = decoder.TimeStamp();
}

void CheckSameLoad(const LoadSeen& a, const LoadSeen& b) {
  FUZZ_CHECK(a.calls == b.calls);
  FUZZ_CHECK(a.summary.InputsRead == b.summary.InputsRead);
  FUZZ_CHECK(a.summary.InputsFailed == b.summary.InputsFailed);
  FUZZ_CHECK(a.summary.Stopped == b.summary.Stopped);
  FUZZ_CHECK(a.inputs.size() == b.inputs.size());
  for (std::size_t i = 0; i < a.inputs.size(); ++i) FUZZ_CHECK(a.inputs[i] == b.inputs[i]);
  FUZZ_CHECK(a.after.Text == b.after.Text);
  for (int k = 0; k < 3; ++k) FUZZ_CHECK(SameBits(a.after.Numbers[k], b.after.Numbers[k]));
}

// The input cut into files of one load, decoded on one thread and a file
// per worker, into the store and raw log and into the CSV writer.
void CheckLoadAgrees(const std::uint8_t* data, std::size_t size) {
  using namespace orvilex;
  Lcg random{static_cast<std::uint32_t>(size) * 40503u + (size > 3 ? data[3] : 0u)};
  const int files = 2 + static_cast<int>(random.Next(kLoadFiles - 1));
  const int missing = static_cast<int>(random.Next(static_cast<std::uint32_t>(files) + 2));
  std::vector<std::size_t> cuts{0, size};
  for (int i = 1; i < files; ++i) cuts.push_back(random.Next(static_cast<std::uint32_t>(size) + 1));
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::string> paths;
  for (int i = 0; i < files; ++i) {
    const std::string path = LoadFilePath(i);
    std::remove(path.c_str());
    paths.push_back(path);
    if (i == missing) continue;  // a name that is not there, reported in its place
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    const std::size_t length = cuts[i + 1] - cuts[i];
    FUZZ_CHECK(std::fwrite(data + cuts[i], 1, length, file) == length);
    FUZZ_CHECK(std::fclose(file) == 0);
  }
  // Most loads run to the end; the others stop at a call of the progress
  // callback, early or late.
  const std::uint32_t draw = random.Next(4 * 256);
  const long stopAt = draw < 3 * 256 ? -1 : static_cast<long>(draw % 256) * (1 + size / 2048);

  RecordStore store[2];
  RawFrameLog rawLog[2];
  LoadSeen seen[2];
  for (int t = 0; t < 2; ++t) {
    KissDecoder decoder(store[t], rawLog[t]);
    LoadFiles(
        decoder, t == 0 ? 1 : 3, paths, stopAt,
        [&] { return static_cast<std::size_t>(store[t].Count()); }, seen[t]);
  }
  CheckSameLoad(seen[0], seen[1]);
  FUZZ_CHECK(store[1].Count() == store[0].Count());
  for (int n = 1; n <= store[0].Count(); ++n) {
    FUZZ_CHECK(store[1].Timestamp(n) == store[0].Timestamp(n));
    for (int k = 1; k <= 3; ++k) {
      FUZZ_CHECK(SameBits(store[1].StampValue(n, k), store[0].StampValue(n, k)));
    }
    FUZZ_CHECK(std::memcmp(store[1].Values(n), store[0].Values(n), sizeof(double) * kFieldCount) ==
               0);
  }
  FUZZ_CHECK(rawLog[1].Text() == rawLog[0].Text());

  // The writers: CSV lines made from the values on the workers, raw log
  // lines made from whole records once their time stamps are known.
  for (const bool csvLines : {true, false}) {
    StringSink text[2];
    LoadSeen writerSeen[2];
    for (int t = 0; t < 2; ++t) {
      CsvRecordSink csv(text[t], ',');
      RawLogSink raw(text[t]);
      KissDecoder decoder(csvLines ? static_cast<RecordSink&>(csv) : raw);
      LoadFiles(
          decoder, t == 0 ? 1 : 3, paths, stopAt,
          [&] { return csvLines ? csv.Records() : raw.Records(); }, writerSeen[t]);
    }
    CheckSameLoad(writerSeen[0], writerSeen[1]);
    FUZZ_CHECK(text[1].text == text[0].text);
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
  CheckLoadAgrees(data, size);
  return 0;
}
