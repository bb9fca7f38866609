#pragma once
// The semicolon table of all records: a caption line, then one line per
// record, every item followed by ";", every line ending in CR LF.

#include <array>
#include <string>

#include "decoding/field_catalogue.h"
#include "decoding/record_store.h"
#include "decoding/value_text.h"
#include "export/file_writer.h"

namespace orvilex {

// The longest line of one record.
constexpr std::size_t kCsvRecordMaxBytes = kFieldCount * (kMaxNumberTextLength + 1) + 2;

// The caption line.
void WriteCsvHeader(ByteSink& sink, const FieldTexts& captions);
// One record's line into out[0 .. kCsvRecordMaxBytes); returns its end.
char* FormatCsvRecord(const double* values, char decimalSeparator, char* out);

void WriteCsvTable(ByteSink& sink, const FieldTexts& captions, const RecordStore& store,
                   char decimalSeparator);
std::string CsvTableText(const FieldTexts& captions, const RecordStore& store,
                         char decimalSeparator);
Status WriteCsvTableFile(const std::string& path, const FieldTexts& captions,
                         const RecordStore& store, char decimalSeparator);

}  // namespace orvilex
