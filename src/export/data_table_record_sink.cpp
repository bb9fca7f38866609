/*
 * Feeds records into the data table as they arrive: each is copied into the chunk being filled,
 * and the chunks are formatted by one writer per worker.
 */
#include "export/data_table_record_sink.h"

#include <algorithm>

namespace orvilex {

DataTableRecordSink::DataTableRecordSink(ByteSink& out, const FieldTexts& captions,
                                         const FieldTexts& units)
    : chunks_([this](unsigned worker, const DataTableChunk& chunk,
                     std::string& text) { chunk.Format(*writers_[worker], text); },
              [&out](const std::string& text) { out.Write(text); }) {
  // The writers' number comes from chunks_, so they are made after it, still before a record can
  // arrive.
  for (unsigned w = 0; w < chunks_.Workers(); ++w) {
    writers_.push_back(std::make_unique<DataTableWriter>(captions, units, chunks_.Workers()));
  }
  writers_[0]->WriteHeader(out);
}

void DataTableRecordSink::TakeRecord(const TimeStampState& stamp, const std::uint8_t*, std::size_t,
                                     const double* values) {
  DataTableChunk& chunk = chunks_.Filling();
  // Numbering runs on across chunks: after 100 records, a new chunk starts at 101.
  if (chunk.Count == 0) chunk.First = static_cast<int>(records_ + 1);
  BufferedRecord& record = chunk.Records[chunk.Count++];
  record.Timestamp = stamp.Text;
  std::copy(stamp.Numbers, stamp.Numbers + 3, record.Stamps.begin());
  std::copy(values, values + kFieldCount, record.Values.begin());
  ++records_;
  // Comes last, when the record is complete, as the chunk may now be formatted.
  chunks_.Added();
}

void DataTableRecordSink::Finish() { chunks_.Finish(); }

}  // namespace orvilex
