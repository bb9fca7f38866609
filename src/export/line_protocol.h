#pragma once
// InfluxDB line protocol of the records, for `influx -import` and the HTTP
// write API (precision ns):
//
//   # DML
//   # CONTEXT-DATABASE: telemetry          (when a database is named)
//   davezo,source=pass.kss _x_solar_cell1_curr=3.9,...,satellite_time=754.0 1410171693120000000
//
// One point per record with a reception time (time in nanoseconds), one
// float field per quantity, keys made from the captions. Every line ends in
// LF, as the protocol requires.
//
// Left out, and counted: records without a reception time, records whose
// time lies outside what InfluxDB can store (1677-09-21 to 2262-04-11), and
// records without a single finite value. A value that is not finite is left
// out of its point.
//
// Records of one log that share a reception time (several frames after one
// time-stamp frame) get 1 ns, 2 ns, ... added to it, so that each stays a
// point of its own: InfluxDB replaces a point with the same time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/record_store.h"
#include "export/csv_table.h"
#include "export/file_writer.h"
#include "export/round_trip_number.h"

namespace orvilex {

constexpr const char* kDefaultMeasurement = "davezo";

using FieldKeys = std::array<std::string, kFieldCount>;

// Field keys from captions: blanks at either end trimmed, ASCII letters
// lower case, digits kept, every other character "_"; a key that an earlier
// field has (or "time", which InfluxDB drops) gets "_2", "_3", ...; a caption
// of blanks only gives "field_<index>".
FieldKeys FieldKeysOf(const FieldTexts& captions);

// Why a measurement name cannot be used; empty when it can. Refused: an
// empty name, one starting with "#" (a comment line), bytes that are not
// UTF-8, control characters,
// and a backslash at the end or before a blank or a comma (the protocol
// cannot write those).
std::string MeasurementProblem(std::string_view name);

// Why a database name cannot be written for `influx -import`; empty when it
// can. Refused: an empty name, bytes that are not UTF-8, control characters,
// ":" and blanks at either
// end (the importer cuts the name at ":" and trims it).
std::string DatabaseProblem(std::string_view name);

// Escaping as the protocol requires: the measurement's commas and blanks;
// a tag key's, tag value's or field key's commas, "=" and blanks.
std::string EscapeMeasurement(std::string_view name);
std::string EscapeKey(std::string_view key);
// A tag value that any text can give: CR, LF and a backslash at the end or
// before a comma, "=" or blank (which the protocol cannot write) become "_",
// then it is escaped as a key.
std::string EscapeTagValue(std::string_view value);

struct LineProtocolCounts {
  std::uint64_t Points = 0;            // lines written
  std::uint64_t WithoutTime = 0;       // no reception time in the time-stamp text
  std::uint64_t OutsideTimeRange = 0;  // a time InfluxDB cannot store
  std::uint64_t WithoutValues = 0;     // no finite value
  std::uint64_t LeftOut() const { return WithoutTime + OutsideTimeRange + WithoutValues; }
};

// One record as the line protocol reads it.
struct LineProtocolRecord {
  std::string_view Source;     // the log's file name; no tag when empty
  std::string_view Timestamp;  // the time-stamp text
  const double* Values;        // kFieldCount values
};

// Writes points a record, or a few records, at a time.
class LineProtocolWriter {
 public:
  // measurement: a name MeasurementProblem accepts; captions in Windows-1252.
  LineProtocolWriter(std::string_view measurement, const FieldTexts& captions);

  // "# DML", which `influx -import` needs before the points, and with a
  // database "# CONTEXT-DATABASE: <database>", which tells it where they
  // go; the write API takes both for comments.
  void WriteHeader(ByteSink& sink, std::string_view database = {}) const;
  // The point of one record whose log file is named source (the tag is left
  // out when source is empty; a name that is not UTF-8 is read as
  // Windows-1252); counts it as written or left out.
  void WriteRecord(ByteSink& sink, std::string_view source, std::string_view timestamp,
                   const double* values /* kFieldCount */);
  // The points of several records (faster than one by one).
  void WriteRecords(ByteSink& sink, const LineProtocolRecord* records, std::size_t count);

  const LineProtocolCounts& Counts() const { return counts_; }
  const FieldKeys& Keys() const { return keys_; }

  // The two halves of WriteRecord, for writers that format on other
  // threads. Decide takes the records in order: it counts the record and
  // gives the time of its point, or nothing when it is left out; SeriesKey
  // is then the start of its line. AppendPoint only reads the writer, so
  // several threads may call it at once.
  std::optional<std::int64_t> Decide(std::string_view source, std::string_view timestamp,
                                     const double* values /* kFieldCount */);
  const std::string& SeriesKey() const { return seriesKey_; }
  // Appends the line of the record in row r of numbers (its values formatted).
  void AppendPoint(const RoundTripNumberBlock& numbers, int r, const std::string& seriesKey,
                   std::int64_t ns, std::string& out) const;

 private:
  void UpdateSource(std::string_view source);
  void UpdateTime(std::string_view timestamp);

  std::string measurement_;                      // escaped
  std::array<std::string, kFieldCount> fields_;  // "key=" escaped
  FieldKeys keys_;
  RoundTripNumberBlock numbers_;
  LineProtocolCounts counts_;

  bool haveSource_ = false;
  std::string source_;
  std::string seriesKey_;  // measurement, ",source=", tag value, " "
  bool haveTimestamp_ = false;
  std::string timestamp_;
  bool timeParsed_ = false;
  std::int64_t milliseconds_ = 0;
  // The time of the last point written for this source, and how many points
  // before it had the same time.
  bool haveLastTime_ = false;
  std::int64_t lastMilliseconds_ = 0;
  std::int64_t sameTime_ = 0;
  std::string line_;
};

// Records decided in order and formatted later, maybe on another thread
// (see chunk_pipeline.h).
struct LineProtocolChunk {
  explicit LineProtocolChunk(std::size_t capacity);
  // Takes the record whose values are in Values[Count]: writer decides it
  // (in order, see LineProtocolWriter::Decide).
  void Add(LineProtocolWriter& writer, std::string_view source, std::string_view timestamp);
  // Appends the points of the records; numbers is the calling thread's own.
  void Format(const LineProtocolWriter& writer, RoundTripNumberBlock& numbers,
              std::string& text) const;

  int Count = 0;
  std::vector<std::array<double, kFieldCount>> Values;
  std::vector<std::optional<std::int64_t>> Times;  // the point's time; nothing when left out
  std::vector<std::string> SeriesKeys;
};

// The records of a load: record n belongs to the log of the last entry
// whose FirstRecord is at most n.
struct LoadSource {
  int FirstRecord;
  std::string FileName;
};

LineProtocolCounts WriteLineProtocol(ByteSink& sink, std::string_view measurement,
                                     const FieldTexts& captions, const RecordStore& store,
                                     const std::vector<LoadSource>& sources,
                                     std::string_view database = {});

}  // namespace orvilex
