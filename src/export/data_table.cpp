/*
 * Turns records into lines of the comma-separated UTF-8 table. DataTableWriter copies a block of
 * records into its number block, formats all of their numbers together and then assembles the
 * lines, reusing the time cells while the time stamp stays the same. WriteDataTable cuts the store
 * into chunks, which a ChunkPipeline gathers into slots, formats with one writer per worker and
 * emits to the sink. The header goes out before the pipeline runs, since chunks hold record lines
 * only.
 */
#include "export/data_table.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <vector>

#include "decoding/field_catalogue.h"
#include "decoding/time_stamp.h"
#include "export/chunk_pipeline.h"
#include "export/iso_time.h"
#include "export/utf8_text.h"

namespace orvilex {
namespace {

// The stamps take number columns 0 to 2, so field i stands in column 3 + i.
constexpr int kStampColumns = 3;

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool NeedsQuotes(std::string_view text) {
  return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

FieldTexts CatalogueUnits() {
  FieldTexts texts;
  for (int i = 0; i < kFieldCount; ++i) texts[i] = FieldCatalogue::Field(i).Unit;
  return texts;
}

std::string DataTableHeading(std::string_view caption, std::string_view unit) {
  std::string heading = Windows1252ToUtf8(TrimBlanks(caption));
  const std::string_view trimmedUnit = TrimBlanks(unit);
  // A unit of blanks alone is empty after trimming, so the heading gets no empty brackets.
  if (!trimmedUnit.empty()) {
    heading += " (";
    AppendWindows1252AsUtf8(trimmedUnit, heading);
    heading += ')';
  }
  return heading;
}

void AppendCsvField(std::string_view text, std::string& out) {
  if (!NeedsQuotes(text)) {
    out.append(text.data(), text.size());
    return;
  }
  // Quotes inside are doubled, so a"b comes out as "a""b".
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

DataTableWriter::DataTableWriter(const FieldTexts& captions, const FieldTexts& units,
                                 unsigned sharers)
    : numbers_(kStampColumns + kFieldCount, sharers) {
  header_ = "record,time_utc,time_stamp,stamp_1,stamp_2,stamp_3";
  for (int i = 0; i < kFieldCount; ++i) {
    header_ += ',';
    AppendCsvField(DataTableHeading(captions[i], units[i]), header_);
  }
  header_ += "\r\n";
}

void DataTableWriter::WriteHeader(ByteSink& sink) const { sink.Write(header_); }

void DataTableWriter::UpdateTimeTexts(std::string_view timestamp) {
  // haveTimestamp_ covers a first time stamp that is empty: it would equal the initial timestamp_,
  // and timeCells_ would stay without its two commas, shifting every later column of the line.
  if (haveTimestamp_ && timestamp == timestamp_) return;
  haveTimestamp_ = true;
  timestamp_.assign(timestamp.data(), timestamp.size());
  timeCells_.assign(1, ',');
  // Text that cannot be parsed leaves the first cell empty but keeps both commas: "abc" gives
  // ",,abc".
  if (const std::optional<std::int64_t> ms = ParseReceptionTime(timestamp)) {
    char iso[kMaxIsoUtcLength];
    timeCells_.append(iso, IsoUtcTo(*ms, iso));
  }
  timeCells_ += ',';
  AppendCsvField(Windows1252ToUtf8(timestamp), timeCells_);
}

void DataTableWriter::WriteRecord(ByteSink& sink, int n, std::string_view timestamp,
                                  const std::array<double, 3>& stamps, const double* values) {
  const DataTableRecord record{n, timestamp, stamps, values};
  WriteRecords(sink, &record, 1);
}

void DataTableWriter::WriteRecords(ByteSink& sink, const DataTableRecord* records,
                                   std::size_t count) {
  constexpr int kColumns = kStampColumns + kFieldCount;
  while (count > 0) {
    // The number block holds at most kMaxRows records, so a larger count takes several rounds,
    // each ending in one write to the sink.
    const int rows = static_cast<int>(std::min<std::size_t>(count, RoundTripNumberBlock::kMaxRows));
    for (int r = 0; r < rows; ++r) {
      double* row = numbers_.Row(r);
      std::copy(records[r].Stamps.begin(), records[r].Stamps.end(), row);
      std::copy(records[r].Values, records[r].Values + kFieldCount, row + kStampColumns);
    }
    numbers_.Format(rows);

    line_.clear();
    for (int r = 0; r < rows; ++r) {
      UpdateTimeTexts(records[r].Timestamp);
      const std::size_t start = line_.size();
      // Makes room for the longest possible line, because the pointer writes below check nothing:
      // 16 characters for the record number (an int needs at most 11), the time cells, a comma and
      // a number for each column, and CR LF. begin is taken after the resize, which may move the
      // text; the resize at the end of the loop cuts off the unused rest.
      line_.resize(start + 16 + timeCells_.size() + kColumns * (kMaxRoundTripNumberLength + 1) + 2);
      char* const begin = &line_[start];
      char* p = std::to_chars(begin, begin + 16, records[r].Number).ptr;
      p = std::copy(timeCells_.begin(), timeCells_.end(), p);
      for (int c = 0; c < kColumns; ++c) {
        *p++ = ',';
        p = std::copy_n(numbers_.Text(r, c), numbers_.Length(r, c), p);
      }
      *p++ = '\r';
      *p++ = '\n';
      line_.resize(start + static_cast<std::size_t>(p - begin));
    }
    sink.Write(line_);
    records += rows;
    count -= static_cast<std::size_t>(rows);
  }
}

void DataTableChunk::Format(DataTableWriter& writer, std::string& text) const {
  AppendingSink out(text);
  // The block's entries only point into Records, so the chunk must stay unchanged until
  // WriteRecords returns.
  DataTableRecord block[RoundTripNumberBlock::kMaxRows];
  for (int start = 0; start < Count; start += RoundTripNumberBlock::kMaxRows) {
    const int rows = std::min(RoundTripNumberBlock::kMaxRows, Count - start);
    for (int i = 0; i < rows; ++i) {
      const BufferedRecord& record = Records[start + i];
      block[i] = {First + start + i, record.Timestamp, record.Stamps, record.Values.data()};
    }
    writer.WriteRecords(out, block, static_cast<std::size_t>(rows));
  }
}

namespace {

// Records in one chunk of the threaded table; a long table is worth threads.
constexpr int kChunkRecords = 2048;
constexpr int kThreadedFrom = 4 * kChunkRecords;

}  // namespace

void WriteDataTable(ByteSink& sink, const FieldTexts& captions, const FieldTexts& units,
                    const RecordStore& store) {
  // The records are read from the store on this thread and formatted on
  // the workers, each with a writer of its own; a short table, or a machine
  // of one core, formats them here.
  const unsigned workers = FormattingThreads();
  // A writer keeps its number block, last time cells and line buffer between calls, so two threads
  // cannot share one.
  std::vector<std::unique_ptr<DataTableWriter>> writers;
  for (unsigned w = 0; w < workers; ++w) {
    writers.push_back(std::make_unique<DataTableWriter>(captions, units, workers));
  }
  writers[0]->WriteHeader(sink);
  // Rounds up: 5000 records give (5000 + 2047) / 2048 = 3 chunks. An empty store gives none, and
  // the table is the header alone.
  const std::size_t chunkCount =
      static_cast<std::size_t>((store.Count() + kChunkRecords - 1) / kChunkRecords);
  // Chunk c goes to slot c % Slots: a short table needs fewer and smaller ones.
  std::vector<DataTableChunk> chunks(std::min(ChunkPipeline::Slots(workers), chunkCount),
                                     DataTableChunk(std::min(kChunkRecords, store.Count())));
  ChunkPipeline pipeline;
  pipeline.Gather = [&](std::size_t chunkIndex, std::size_t slot) {
    DataTableChunk& chunk = chunks[slot];
    // Of 5000 records, chunk 2 starts at 2 * 2048 + 1 = 4097 and holds the last 904. Slots are
    // reused and Records keeps its size, so only the first Count entries belong to this chunk.
    chunk.First = static_cast<int>(chunkIndex) * kChunkRecords + 1;
    chunk.Count = std::min(kChunkRecords, store.Count() - chunk.First + 1);
    for (int i = 0; i < chunk.Count; ++i) {
      const int n = chunk.First + i;
      BufferedRecord& record = chunk.Records[i];
      const std::string_view timestamp = store.TimestampView(n);
      record.Timestamp.assign(timestamp.data(), timestamp.size());
      record.Stamps = {store.StampValue(n, 1), store.StampValue(n, 2), store.StampValue(n, 3)};
      store.ReadValues(n, record.Values.data());
    }
  };
  pipeline.Format = [&](unsigned worker, std::size_t slot, std::string& text) {
    chunks[slot].Format(*writers[worker], text);
  };
  pipeline.Emit = [&](const std::string& text) { sink.Write(text); };
  // The last argument counts chunks, not records: 8192 / 2048 = 4, or all chunks when there are
  // fewer than two workers.
  pipeline.Run(chunkCount, workers, workers < 2 ? chunkCount : kThreadedFrom / kChunkRecords);
}

std::string DataTableText(const FieldTexts& captions, const FieldTexts& units,
                          const RecordStore& store) {
  StringSink sink;
  WriteDataTable(sink, captions, units, store);
  return sink.text;
}

Status WriteDataTableFile(const std::string& path, const FieldTexts& captions,
                          const FieldTexts& units, const RecordStore& store) {
  // The whole table, header included, is produced inside the callback, so path is replaced only
  // after the last chunk has been written.
  return WriteFileAtomically(path,
                             [&](ByteSink& sink) { WriteDataTable(sink, captions, units, store); });
}

}  // namespace orvilex
