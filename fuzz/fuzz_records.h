#pragma once
// Records made of arbitrary bytes for the export fuzz targets: every 8 bytes
// are the bits of one value (so NaN, infinities, subnormals and huge values
// all occur), 86 values to a record.

#include <cstdint>
#include <cstring>

#include "decoding/record_store.h"

namespace orvilex::fuzzing {

// The decimal separator from the first byte, then the records; a partial
// last record is filled with zeros. At most maxRecords records.
inline char FillStore(const std::uint8_t* data, std::size_t size, RecordStore& store,
                      int maxRecords) {
  char separator = '.';
  if (size > 0) {
    separator = (data[0] & 1) ? ',' : '.';
    ++data;
    --size;
  }
  constexpr std::size_t kRecordBytes = sizeof(double) * kFieldCount;
  for (int r = 0; r < maxRecords && size > 0; ++r) {
    double values[kFieldCount] = {};
    const std::size_t take = size < kRecordBytes ? size : kRecordBytes;
    std::memcpy(values, data, take);
    store.Append("2014-09-08 10:21:33.120 UTC", r, 0, 0, values);
    data += take;
    size -= take;
  }
  return separator;
}

}  // namespace orvilex::fuzzing
