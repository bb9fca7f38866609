#pragma once
// The fixed-width listing of one record: a title line, a rule, an empty line
// and 43 lines of two fields each, made from the texts the window shows.

#include <array>
#include <string>

#include "decoding/record_store.h"
#include "export/file_writer.h"

namespace orvilex {

struct ListingField {
  std::string Caption;
  std::string ValueText;
  std::string Unit;
};
using ListingFields = std::array<ListingField, kFieldCount>;

// The first line of every listing.
extern const char* const kListingTitleLine;

std::string TelemetryListingText(const ListingFields& fields);
Status WriteTelemetryListingFile(const std::string& path, const ListingFields& fields);

// The fields as the window shows record n after a load: catalogue captions
// and units, the value texts of ValueText (empty where there is none, and for
// every field when n is outside 1..Count).
ListingFields ListingFieldsOfRecord(const RecordStore& store, int n, char decimalSeparator);
// The same for a record's values (nullptr: empty value texts).
ListingFields ListingFieldsOfValues(const double* values, char decimalSeparator);

}  // namespace orvilex
