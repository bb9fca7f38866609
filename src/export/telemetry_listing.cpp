/*
 * Builds the text listing of one record in two steps. The field functions put catalogue captions
 * and units together with the value texts, and TelemetryListingText then lays the fields out in
 * padded columns with CRLF line ends. For a file, the whole text is made first and handed to the
 * atomic writer in one piece.
 */
#include "export/telemetry_listing.h"

#include "decoding/field_catalogue.h"
#include "decoding/value_text.h"

namespace orvilex {

const char* const kListingTitleLine = "Orvilex   DAVEZO housekeeping telemetry, by Varnok";

std::string TelemetryListingText(const ListingFields& fields) {
  std::string text;
  text += kListingTitleLine;
  text += "\r\n";
  text += std::string(54, '=');
  text += "\r\n";
  text += "\r\n";
  // Fields 0 and 1 share the first line, 2 and 3 the next; fields[i + 1] stays in range only while
  // kFieldCount is even.
  for (int i = 0; i < kFieldCount; i += 2) {
    const ListingField& a = fields[i];
    const ListingField& b = fields[i + 1];
    text += PadRight(a.Caption, 32);
    text += PadRight(a.ValueText, 10);
    text += PadRight(a.Unit, 10);
    text += " |  ";
    text += PadRight(b.Caption, 32);
    text += PadRight(b.ValueText, 10);
    text += PadRight(b.Unit, 8);
    text += "\r\n";
  }
  return text;
}

Status WriteTelemetryListingFile(const std::string& path, const ListingFields& fields) {
  const std::string text = TelemetryListingText(fields);
  return WriteFileAtomically(path, [&](ByteSink& sink) { sink.Write(text); });
}

ListingFields ListingFieldsOfRecord(const RecordStore& store, int n, char decimalSeparator) {
  return ListingFieldsOfValues(store.Values(n), decimalSeparator);
}

ListingFields ListingFieldsOfValues(const double* values, char decimalSeparator) {
  ListingFields fields;
  for (int i = 0; i < kFieldCount; ++i) {
    const FieldInfo& info = FieldCatalogue::Field(i);
    fields[i].Caption = info.Caption;
    fields[i].Unit = info.Unit;
    if (values) fields[i].ValueText = ValueText(i, values[i], decimalSeparator).value_or("");
  }
  return fields;
}

}  // namespace orvilex
