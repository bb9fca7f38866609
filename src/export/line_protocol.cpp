/*
 * Turns telemetry records into InfluxDB line protocol text. A record passes two steps: Decide,
 * which must see the records in order because it remembers the last source, time-stamp text and
 * point time, and AppendPoint, which builds the line from numbers already formatted and changes
 * nothing in the writer. WriteRecords does both on the calling thread; WriteLineProtocol has
 * LineProtocolChunk keep what Decide gave, so that pipeline workers can format it later.
 * Measurement, keys and source tag are escaped before they reach AppendPoint, which only copies
 * them.
 */
#include "export/line_protocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <set>

#include "decoding/time_stamp.h"
#include "export/chunk_pipeline.h"
#include "export/utf8_text.h"

namespace orvilex {
namespace {

// The times InfluxDB can store, in nanoseconds since 1970-01-01 UTC.
constexpr std::int64_t kMinNanoseconds = INT64_MIN + 2;
constexpr std::int64_t kMaxNanoseconds = INT64_MAX - 1;

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Whether a backslash at position i of text would escape what follows it.
bool BackslashCannotBeWritten(std::string_view text, std::size_t i, std::string_view specials) {
  // The end is tested first, so text[i + 1] is never read past the last character. Escape leaves
  // backslashes as they are, so callers have to refuse or replace these beforehand: a final
  // backslash would escape the separator that follows the name.
  return i + 1 == text.size() || specials.find(text[i + 1]) != std::string_view::npos;
}

std::string Escape(std::string_view text, std::string_view specials) {
  std::string out;
  out.reserve(text.size() + 4);
  for (const char c : text) {
    if (specials.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Nanoseconds of a time in milliseconds plus an offset, when InfluxDB can store it.
bool Nanoseconds(std::int64_t milliseconds, std::int64_t offset, std::int64_t* out) {
  std::int64_t ns;
  // The product is checked before the offset is added, and *out is written only on success.
  // 1410171693120 ms with offset 2 gives 1410171693120000002.
  if (__builtin_mul_overflow(milliseconds, std::int64_t{1000000}, &ns) ||
      __builtin_add_overflow(ns, offset, &ns) || ns < kMinNanoseconds || ns > kMaxNanoseconds) {
    return false;
  }
  *out = ns;
  return true;
}

}  // namespace

FieldKeys FieldKeysOf(const FieldTexts& captions) {
  FieldKeys keys;
  // Starting with "time" taken makes a caption "Time" come out as "time_2".
  std::set<std::string> taken{"time"};
  for (int i = 0; i < kFieldCount; ++i) {
    std::string base;
    for (const char c : TrimBlanks(captions[i])) {
      if (c >= 'A' && c <= 'Z') {
        base += static_cast<char>(c - 'A' + 'a');
      } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        base += c;
      } else {
        base += '_';
      }
    }
    if (base.empty()) base = "field_" + std::to_string(i);  // a key cannot be empty
    std::string key = base;
    // Suffixed keys are taken too, so all keys differ: captions "Temp", "temp" and "Temp 2" give
    // "temp", "temp_2" and "temp_2_2".
    for (int suffix = 2; taken.count(key) != 0; ++suffix) key = base + "_" + std::to_string(suffix);
    taken.insert(key);
    keys[i] = key;
  }
  return keys;
}

std::string MeasurementProblem(std::string_view name) {
  if (name.empty()) return "the measurement name is empty";
  if (name.front() == '#') return "a measurement name cannot start with \"#\"";
  if (!IsValidUtf8(name)) return "a measurement name must be UTF-8";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) return "a measurement name cannot hold control characters";
    if (c == '\\' && BackslashCannotBeWritten(name, i, ", ")) {
      return "a measurement name cannot have a backslash at its end or before a blank or a comma";
    }
  }
  return std::string();
}

std::string DatabaseProblem(std::string_view name) {
  if (name.empty()) return "the database name is empty";
  // front and back need a name that is not empty, which the check above ensures.
  if (name.front() == ' ' || name.back() == ' ')
    return "a database name cannot start or end with a blank";
  if (!IsValidUtf8(name)) return "a database name must be UTF-8";
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return "a database name cannot hold control characters";
    if (c == ':') return "a database name cannot hold \":\"";
  }
  return std::string();
}

std::string EscapeMeasurement(std::string_view name) { return Escape(name, ", "); }

std::string EscapeKey(std::string_view key) { return Escape(key, ",= "); }

std::string EscapeTagValue(std::string_view value) {
  // Each replacement is one byte for one byte, so index i means the same place in safe and in
  // value. The look-ahead reads the unchanged value. A value ending in two backslashes keeps the
  // first and ends in "_".
  std::string safe(value);
  for (std::size_t i = 0; i < safe.size(); ++i) {
    if (safe[i] == '\r' || safe[i] == '\n' ||
        (safe[i] == '\\' && BackslashCannotBeWritten(value, i, ",= "))) {
      safe[i] = '_';
    }
  }
  return EscapeKey(safe);
}

LineProtocolWriter::LineProtocolWriter(std::string_view measurement, const FieldTexts& captions)
    : measurement_(EscapeMeasurement(measurement)),
      keys_(FieldKeysOf(captions)),
      numbers_(kFieldCount) {
  // fields_ is declared before keys_ and so is constructed first; it can be filled only here, once
  // keys_ holds the final keys.
  for (int i = 0; i < kFieldCount; ++i) fields_[i] = EscapeKey(keys_[i]) + "=";
}

void LineProtocolWriter::WriteHeader(ByteSink& sink, std::string_view database) const {
  std::string header = "# DML\n";
  if (!database.empty()) {
    header += "# CONTEXT-DATABASE: ";
    header.append(database.data(), database.size());
    header += '\n';
  }
  sink.Write(header);
}

void LineProtocolWriter::UpdateSource(std::string_view source) {
  // haveSource_ tells an empty first source from the initial state. Without it that source would
  // equal the empty source_, and seriesKey_ would never get the measurement.
  if (haveSource_ && source == source_) return;
  haveSource_ = true;
  source_.assign(source.data(), source.size());
  seriesKey_ = measurement_;
  if (!source.empty()) {
    seriesKey_ += ",source=";
    // The protocol is UTF-8; a name in a single-byte code page is read as Windows-1252.
    seriesKey_ += EscapeTagValue(AsUtf8(source));
  }
  seriesKey_ += ' ';
  // Another source tag makes another series, so the run of equal times starts again at offset 0.
  haveLastTime_ = false;
}

void LineProtocolWriter::UpdateTime(std::string_view timestamp) {
  // Frames after one time stamp repeat its text, so the last result, failed or not, is used again
  // without parsing.
  if (haveTimestamp_ && timestamp == timestamp_) return;
  haveTimestamp_ = true;
  timestamp_.assign(timestamp.data(), timestamp.size());
  const std::optional<std::int64_t> ms = ParseReceptionTime(timestamp);
  timeParsed_ = ms.has_value();
  // The 0 only fills the field when parsing failed; Decide tests timeParsed_ before it uses the
  // time.
  milliseconds_ = ms.value_or(0);
}

void LineProtocolWriter::WriteRecord(ByteSink& sink, std::string_view source,
                                     std::string_view timestamp, const double* values) {
  const LineProtocolRecord record{source, timestamp, values};
  WriteRecords(sink, &record, 1);
}

void LineProtocolWriter::WriteRecords(ByteSink& sink, const LineProtocolRecord* records,
                                      std::size_t count) {
  while (count > 0) {
    const int rows = static_cast<int>(std::min<std::size_t>(count, RoundTripNumberBlock::kMaxRows));
    for (int r = 0; r < rows; ++r) {
      // Values are copied for the whole batch, left-out records included, so that row r stays
      // record r and one Format call serves all rows.
      std::copy(records[r].Values, records[r].Values + kFieldCount, numbers_.Row(r));
    }
    numbers_.Format(rows);
    line_.clear();
    for (int r = 0; r < rows; ++r) {
      const std::optional<std::int64_t> ns =
          Decide(records[r].Source, records[r].Timestamp, records[r].Values);
      // seriesKey_ belongs to the record just decided; the next Decide may replace it, so the line
      // is made at once.
      if (ns) AppendPoint(numbers_, r, seriesKey_, *ns, line_);
    }
    sink.Write(line_);
    records += rows;
    count -= static_cast<std::size_t>(rows);
  }
}

// Each call raises exactly one counter, that of the first test that applies. The remembered last
// time changes only when a point results, so a left-out record uses up no offset.
std::optional<std::int64_t> LineProtocolWriter::Decide(std::string_view source,
                                                       std::string_view timestamp,
                                                       const double* values) {
  UpdateSource(source);
  UpdateTime(timestamp);
  if (!timeParsed_) {
    ++counts_.WithoutTime;
    return std::nullopt;
  }
  // Three points in a row at 1000 ms get offsets 0, 1 and 2, hence 1000000000, 1000000001 and
  // 1000000002 ns. Only the point just before is compared.
  const std::int64_t offset =
      haveLastTime_ && lastMilliseconds_ == milliseconds_ ? sameTime_ + 1 : 0;
  std::int64_t ns;
  if (!Nanoseconds(milliseconds_, offset, &ns)) {
    ++counts_.OutsideTimeRange;
    return std::nullopt;
  }
  if (std::none_of(values, values + kFieldCount, [](double v) { return std::isfinite(v); })) {
    ++counts_.WithoutValues;
    return std::nullopt;
  }
  ++counts_.Points;
  haveLastTime_ = true;
  lastMilliseconds_ = milliseconds_;
  sameTime_ = offset;
  return ns;
}

void LineProtocolWriter::AppendPoint(const RoundTripNumberBlock& numbers, int r,
                                     const std::string& seriesKey, std::int64_t ns,
                                     std::string& out) const {
  // An upper bound for the line: the blank, a time of at most 20 characters and the LF need 22 of
  // the 24 bytes, and each field counts one byte for its comma. Everything below writes through
  // raw pointers without checking, so anything added to the line must be added here too.
  std::size_t room = seriesKey.size() + 24;
  for (int i = 0; i < kFieldCount; ++i) room += fields_[i].size() + numbers.Length(r, i) + 1;
  const std::size_t start = out.size();
  out.resize(start + room);
  char* const begin = &out[start];
  char* p = std::copy(seriesKey.begin(), seriesKey.end(), begin);
  const char* const fieldsBegin = p;
  for (int i = 0; i < kFieldCount; ++i) {
    const std::size_t length = numbers.Length(r, i);
    if (length == 0) continue;  // not finite: no field
    // Comparing positions instead of testing i keeps a comma from coming first when the first
    // fields are left out.
    if (p != fieldsBegin) *p++ = ',';
    p = std::copy(fields_[i].begin(), fields_[i].end(), p);
    p = std::copy_n(numbers.Text(r, i), length, p);
  }
  *p++ = ' ';
  p = std::to_chars(p, begin + room, ns).ptr;
  *p++ = '\n';
  // Cuts off the room that was not used; text already in out before start stays.
  out.resize(start + static_cast<std::size_t>(p - begin));
}

// The vectors never grow afterwards, so at most capacity records may be added before Count is set
// back to 0.
LineProtocolChunk::LineProtocolChunk(std::size_t capacity)
    : Values(capacity), Times(capacity), SeriesKeys(capacity) {}

void LineProtocolChunk::Add(LineProtocolWriter& writer, std::string_view source,
                            std::string_view timestamp) {
  // Times is set for left-out records as well, which clears what an earlier use of this chunk left
  // there. An old SeriesKeys entry may remain, but Format skips it because its time is empty.
  Times[Count] = writer.Decide(source, timestamp, Values[Count].data());
  // A copy, since the writer's key may change before this chunk is formatted.
  if (Times[Count]) SeriesKeys[Count] = writer.SeriesKey();
  ++Count;
}

void LineProtocolChunk::Format(const LineProtocolWriter& writer, RoundTripNumberBlock& numbers,
                               std::string& text) const {
  for (int first = 0; first < Count; first += RoundTripNumberBlock::kMaxRows) {
    const int rows = std::min(RoundTripNumberBlock::kMaxRows, Count - first);
    for (int r = 0; r < rows; ++r) {
      std::copy(Values[first + r].begin(), Values[first + r].end(), numbers.Row(r));
    }
    numbers.Format(rows);
    for (int r = 0; r < rows; ++r) {
      if (Times[first + r])
        writer.AppendPoint(numbers, r, SeriesKeys[first + r], *Times[first + r], text);
    }
  }
}

namespace {

// Records in one chunk of the threaded points; many records are worth threads.
constexpr int kChunkRecords = 2048;
constexpr int kThreadedFrom = 4 * kChunkRecords;

}  // namespace

LineProtocolCounts WriteLineProtocol(ByteSink& sink, std::string_view measurement,
                                     const FieldTexts& captions, const RecordStore& store,
                                     const std::vector<LoadSource>& sources,
                                     std::string_view database) {
  LineProtocolWriter writer(measurement, captions);
  writer.WriteHeader(sink, database);
  std::size_t next = 0;
  std::string_view source;
  // Must be asked with rising n, because next only moves forward. With FirstRecord 1 and 101,
  // record 100 gets the first name and record 101 the second. Records before the first entry get
  // an empty source and so no tag.
  auto sourceOf = [&](int n) {
    while (next < sources.size() && sources[next].FirstRecord <= n)
      source = sources[next++].FileName;
    return source;
  };

  // Which records become points, and at what time, is decided here in
  // order; the workers only format the points, each with numbers of its own.
  // A short output, or a machine of one core, formats them here.
  const unsigned workers = FormattingThreads();
  // Rounds up: 5000 records make 3 chunks, and an empty store makes none.
  const std::size_t chunkCount =
      static_cast<std::size_t>((store.Count() + kChunkRecords - 1) / kChunkRecords);
  // Chunk c goes to slot c % Slots: a short output needs fewer and smaller ones.
  std::vector<LineProtocolChunk> chunks(std::min(ChunkPipeline::Slots(workers), chunkCount),
                                        LineProtocolChunk(std::min(kChunkRecords, store.Count())));
  std::vector<std::unique_ptr<RoundTripNumberBlock>> numbers;
  // A block holds both the values and their text, so each worker needs its own.
  for (unsigned w = 0; w < workers; ++w) {
    numbers.push_back(std::make_unique<RoundTripNumberBlock>(kFieldCount, workers));
  }
  ChunkPipeline pipeline;
  pipeline.Gather = [&](std::size_t chunkIndex, std::size_t slot) {
    LineProtocolChunk& chunk = chunks[slot];
    // Records are numbered from 1. Of 5000 records, chunk 2 starts at 4097 and takes the last 904.
    const int first = static_cast<int>(chunkIndex) * kChunkRecords + 1;
    const int count = std::min(kChunkRecords, store.Count() - first + 1);
    chunk.Count = 0;
    for (int n = first; n < first + count; ++n) {
      // The values must be in place before Add, which decides from Values[Count] and then moves
      // Count on.
      store.ReadValues(n, chunk.Values[chunk.Count].data());
      chunk.Add(writer, sourceOf(n), store.TimestampView(n));
    }
  };
  pipeline.Format = [&](unsigned worker, std::size_t slot, std::string& text) {
    chunks[slot].Format(writer, *numbers[worker], text);
  };
  pipeline.Emit = [&](const std::string& text) { sink.Write(text); };
  // The limit is given in chunks: 8192 records are 4 chunks.
  pipeline.Run(chunkCount, workers, workers < 2 ? chunkCount : kThreadedFrom / kChunkRecords);
  return writer.Counts();
}

}  // namespace orvilex
