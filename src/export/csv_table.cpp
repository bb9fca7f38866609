/*
 * Builds the semicolon table in one pass: the caption line, then each record's values formatted
 * into one reused stack buffer and passed to the sink. The text and file variants run the same
 * writer and differ only in the sink behind it.
 */
#include "export/csv_table.h"

#include "decoding/field_catalogue.h"
#include "decoding/value_text.h"

namespace orvilex {

void WriteCsvHeader(ByteSink& sink, const FieldTexts& captions) {
  std::string line;
  for (const std::string& caption : captions) {
    line += caption;
    line += ';';
  }
  line += "\r\n";
  sink.Write(line);
}

char* FormatCsvRecord(const double* values, char decimalSeparator, char* out) {
  for (int i = 0; i < kFieldCount; ++i) {
    // FormatNumberTo returns a length, so out moves to the next free byte. No terminating zero is
    // added, so callers depend on the returned end.
    out += FormatNumberTo(values[i], decimalSeparator, out);
    *out++ = ';';
  }
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

void WriteCsvTable(ByteSink& sink, const FieldTexts& captions, const RecordStore& store,
                   char decimalSeparator) {
  WriteCsvHeader(sink, captions);
  char buffer[kCsvRecordMaxBytes];
  // Record numbers start at 1; an empty store gives the caption line alone.
  for (int n = 1; n <= store.Count(); ++n) {
    const char* end = FormatCsvRecord(store.Values(n), decimalSeparator, buffer);
    sink.Write(buffer, static_cast<std::size_t>(end - buffer));
  }
}

std::string CsvTableText(const FieldTexts& captions, const RecordStore& store,
                         char decimalSeparator) {
  StringSink sink;
  WriteCsvTable(sink, captions, store, decimalSeparator);
  return sink.text;
}

Status WriteCsvTableFile(const std::string& path, const FieldTexts& captions,
                         const RecordStore& store, char decimalSeparator) {
  return WriteFileAtomically(
      path, [&](ByteSink& sink) { WriteCsvTable(sink, captions, store, decimalSeparator); });
}

}  // namespace orvilex
