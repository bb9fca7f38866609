#pragma once
// The data table of all records for analysis tools: RFC 4180 CSV in UTF-8,
// comma separated, every line ending in CR LF.
//
//   record,time_utc,time_stamp,stamp_1,stamp_2,stamp_3,<caption (unit)>...
//   1,2014-09-08T10:21:33.120Z,2014-09-08 10:21:33.120 UTC,1.0,2.0,3.0,3.9...
//
// Numbers are the shortest text that reads back as the same double, with
// "." (see round_trip_number.h); a value that is not finite is an empty
// cell. time_utc is empty when the time-stamp text names no reception time.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/record_store.h"
#include "export/buffered_record.h"
#include "export/csv_table.h"
#include "export/file_writer.h"
#include "export/round_trip_number.h"

namespace orvilex {

// The units as the catalogue has them (Windows-1252, "\xB5T").
FieldTexts CatalogueUnits();

// The heading of a field's column: caption and unit with blanks trimmed,
// "caption (unit)", or the caption alone where the unit is empty; in UTF-8.
std::string DataTableHeading(std::string_view caption, std::string_view unit);

// Appends text as one RFC 4180 field: in double quotes, with its quotes
// doubled, when it holds a comma, a double quote, a CR or a LF.
void AppendCsvField(std::string_view text, std::string& out);

// One record as the table reads it.
struct DataTableRecord {
  int Number;                    // 1-based
  std::string_view Timestamp;    // the time-stamp text
  std::array<double, 3> Stamps;  // StampValue1..3
  const double* Values;          // kFieldCount values
};

// Writes the table a record, or a few records, at a time.
class DataTableWriter {
 public:
  // Captions and units in Windows-1252, as the window shows them; sharers:
  // how many writers format at once (see RoundTripNumberBlock).
  DataTableWriter(const FieldTexts& captions, const FieldTexts& units, unsigned sharers = 1);

  void WriteHeader(ByteSink& sink) const;
  // The line of record number n; stamps are StampValue1..3.
  void WriteRecord(ByteSink& sink, int n, std::string_view timestamp,
                   const std::array<double, 3>& stamps, const double* values /* kFieldCount */);
  // The lines of several records (faster than one by one).
  void WriteRecords(ByteSink& sink, const DataTableRecord* records, std::size_t count);

 private:
  void UpdateTimeTexts(std::string_view timestamp);

  std::string header_;
  RoundTripNumberBlock numbers_;
  // The texts of the last time stamp seen: records after one time-stamp
  // frame share it.
  bool haveTimestamp_ = false;
  std::string timestamp_;
  std::string timeCells_;  // ",<time_utc>,<time_stamp>"
  std::string line_;
};

// Records copied for formatting later, maybe on another thread (see
// chunk_pipeline.h): Count of them, numbered First, First + 1, ...
struct DataTableChunk {
  explicit DataTableChunk(std::size_t capacity) : Records(capacity) {}
  // Appends their lines to text.
  void Format(DataTableWriter& writer, std::string& text) const;

  int First = 0;
  int Count = 0;
  std::vector<BufferedRecord> Records;
};

void WriteDataTable(ByteSink& sink, const FieldTexts& captions, const FieldTexts& units,
                    const RecordStore& store);
std::string DataTableText(const FieldTexts& captions, const FieldTexts& units,
                          const RecordStore& store);
Status WriteDataTableFile(const std::string& path, const FieldTexts& captions,
                          const FieldTexts& units, const RecordStore& store);

}  // namespace orvilex
