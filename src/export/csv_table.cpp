#include "export/csv_table.h"

#include "decoding/field_catalogue.h"
#include "decoding/value_text.h"

namespace orvilex {

void WriteCsvTable(ByteSink& sink, const FieldTexts& captions, const RecordStore& store,
                   char decimalSeparator) {
  std::string line;
  for (const std::string& caption : captions) {
    line += caption;
    line += ';';
  }
  line += "\r\n";
  sink.Write(line);

  std::string lineBuffer(kFieldCount * (kMaxNumberTextLength + 1) + 2, '\0');
  char* const buffer = &lineBuffer[0];
  for (int n = 1; n <= store.Count(); ++n) {
    const double* values = store.Values(n);
    char* p = buffer;
    for (int i = 0; i < kFieldCount; ++i) {
      p += FormatNumberTo(values[i], decimalSeparator, p);
      *p++ = ';';
    }
    *p++ = '\r';
    *p++ = '\n';
    sink.Write(buffer, static_cast<std::size_t>(p - buffer));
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
