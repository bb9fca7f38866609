#pragma once
// The semicolon table of all records: a caption line, then one line per
// record, every item followed by ";", every line ending in CR LF.

#include <array>
#include <string>

#include "decoding/field_catalogue.h"
#include "decoding/record_store.h"
#include "export/file_writer.h"

namespace orvilex {

void WriteCsvTable(ByteSink& sink, const FieldTexts& captions, const RecordStore& store,
                   char decimalSeparator);
std::string CsvTableText(const FieldTexts& captions, const RecordStore& store,
                         char decimalSeparator);
Status WriteCsvTableFile(const std::string& path, const FieldTexts& captions,
                         const RecordStore& store, char decimalSeparator);

}  // namespace orvilex
