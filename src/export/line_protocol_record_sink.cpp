/*
 * Feeds decoded records into line protocol chunks. TakeRecord decides each record at once, in the
 * order of arrival, under the source last set by BeginInput; chunks_ later formats the points
 * through the first callback and writes them to out through the second. The out passed in must
 * outlive this use.
 */
#include "export/line_protocol_record_sink.h"

#include <algorithm>

namespace orvilex {

LineProtocolRecordSink::LineProtocolRecordSink(ByteSink& out, std::string_view measurement,
                                               const FieldTexts& captions,
                                               std::string_view database)
    : writer_(measurement, captions),
      chunks_([this](unsigned worker, const LineProtocolChunk& chunk,
                     std::string& text) { chunk.Format(writer_, *numbers_[worker], text); },
              [&out](const std::string& text) { out.Write(text); }) {
  // numbers_ can be filled only now, as chunks_ knows the worker count; no record has been taken
  // yet.
  for (unsigned w = 0; w < chunks_.Workers(); ++w) {
    numbers_.push_back(std::make_unique<RoundTripNumberBlock>(kFieldCount, chunks_.Workers()));
  }
  writer_.WriteHeader(out, database);
}

void LineProtocolRecordSink::BeginInput(const std::string& fileName) { source_ = fileName; }

void LineProtocolRecordSink::TakeRecord(const TimeStampState& stamp, const std::uint8_t*,
                                        std::size_t, const double* values) {
  LineProtocolChunk& chunk = chunks_.Filling();
  // Copied before Add, which reads them from this place.
  std::copy(values, values + kFieldCount, chunk.Values[chunk.Count].begin());
  chunk.Add(writer_, source_, stamp.Text);
  chunks_.Added();
}

void LineProtocolRecordSink::Finish() { chunks_.Finish(); }

}  // namespace orvilex
