#pragma once
// Formatting a long export on several threads while its bytes still come
// out in order. The calling thread reads the records of each chunk into a
// slot (gather), worker threads turn slots into text (format), and the
// calling thread writes the texts in chunk order (emit). Only format runs on
// the workers, so gather may read objects that are not safe to share.
//
// ChunkStream is the pipeline for a writer that is handed its records one
// by one (a record sink); ChunkPipeline runs it over chunks known ahead.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "export/file_writer.h"

namespace orvilex {

// A sink that appends to a text the pipeline hands out.
class AppendingSink : public ByteSink {
 public:
  explicit AppendingSink(std::string& text) : text_(text) {}
  void Write(const char* data, std::size_t size) override { text_.append(data, size); }
  using ByteSink::Write;

 private:
  std::string& text_;
};

// The chunks go in one at a time: NextSlot gives the slot to fill, Submit
// hands it to the workers. All but format run on the calling thread; an
// exception from format is thrown again there, by NextSlot, Submit or
// Finish, after the workers have stopped. After any exception the stream
// may only be destroyed.
class ChunkStream {
 public:
  // format(worker, slot, text): appends the text of the records in slot;
  // worker (0 .. workers - 1) tells which worker's own state to use.
  using FormatFunction = std::function<void(unsigned worker, std::size_t slot, std::string& text)>;
  // emit(text): the texts, in chunk order.
  using EmitFunction = std::function<void(const std::string& text)>;

  // With `workers` threads, which start with chunk `threadedFrom`: the
  // chunks before it are formatted on the calling thread as worker 0 when
  // they are submitted, and so are all chunks when workers is 0 (a short
  // output then starts no threads).
  ChunkStream(unsigned workers, FormatFunction format, EmitFunction emit,
              std::size_t threadedFrom = 0);
  // Stops the workers; what was not emitted yet is dropped.
  ~ChunkStream();
  ChunkStream(const ChunkStream&) = delete;
  ChunkStream& operator=(const ChunkStream&) = delete;

  // How many slots there are with that many workers.
  static std::size_t Slots(unsigned workers);

  // The slot to fill with the next chunk. When every slot holds a chunk not
  // yet emitted, waits for the oldest to be formatted and emits it first.
  std::size_t NextSlot();
  // The slot NextSlot gave is filled: it is formatted next (here, or on a
  // worker).
  void Submit();
  // Emits the chunks still held, in order, and stops the workers.
  void Finish();

 private:
  void StartWorkers();
  void Work(unsigned worker);
  // Waits for the oldest chunk not emitted and emits it.
  void EmitOldest();
  void StopWorkers();
  // Stops the workers and throws what a format threw.
  [[noreturn]] void Fail();

  const unsigned workers_;
  const std::size_t threadedFrom_;
  const FormatFunction format_;
  const EmitFunction emit_;
  std::vector<std::string> texts_;  // a slot's text
  std::size_t submitted_ = 0;       // chunks submitted (calling thread only)
  std::size_t emitted_ = 0;         // chunks emitted (calling thread only)
  bool startWorkers_;               // the workers are still to start

  std::mutex mutex_;
  std::condition_variable work_;  // a slot queued, or stopping
  std::condition_variable done_;  // a slot formatted, or a failure
  std::deque<std::size_t> queue_;
  std::vector<char> formatted_;  // per slot
  bool stopping_ = false;
  std::exception_ptr failure_;  // the first exception a format threw
  std::vector<std::thread> threads_;
};

// How many threads to format with: the decoding threads, but at most four,
// since writing the bytes out soon limits what more threads would give.
unsigned FormattingThreads();

// The chunks of a writer that is handed its records one by one (a record
// sink) and formats them with a ChunkStream: the calling thread adds each
// record to Filling(), and a chunk goes to be formatted when it is full.
// Chunk is constructed with the records it has room for and counts those
// it holds in Count. The first chunks of an output are formatted on the
// calling thread, so that a short one starts no threads.
template <typename Chunk>
class RecordChunks {
 public:
  static constexpr int kChunkRecords = 128;
  static constexpr std::size_t kThreadedFrom = 64;  // chunks: 8192 records

  using FormatFunction =
      std::function<void(unsigned worker, const Chunk& chunk, std::string& text)>;

  // With FormattingThreads() workers, none when that is one: format and
  // emit as ChunkStream's.
  RecordChunks(FormatFunction format, ChunkStream::EmitFunction emit)
      : RecordChunks(FormattingThreads() > 1 ? FormattingThreads() : 0, std::move(format),
                     std::move(emit)) {}

  // How many workers' own states format needs (at least one).
  unsigned Workers() const { return workers_ > 0 ? workers_ : 1; }

  // The chunk to add the next record to; Count records are in it so far.
  Chunk& Filling() {
    if (!filling_) {
      filling_ = &chunks_[stream_.NextSlot()];
      filling_->Count = 0;
    }
    return *filling_;
  }
  // A record was added to Filling().
  void Added() {
    if (filling_->Count == kChunkRecords) Submit();
  }
  // Formats and emits the records still held; call once after the last.
  void Finish() {
    if (filling_) Submit();
    stream_.Finish();
  }

 private:
  RecordChunks(unsigned workers, FormatFunction format, ChunkStream::EmitFunction emit)
      : workers_(workers),
        chunks_(ChunkStream::Slots(workers), Chunk(kChunkRecords)),
        stream_(
            workers,
            [this, format = std::move(format)](unsigned worker, std::size_t slot,
                                               std::string& text) {
              format(worker, chunks_[slot], text);
            },
            std::move(emit), kThreadedFrom) {}

  void Submit() {
    filling_ = nullptr;
    stream_.Submit();
  }

  unsigned workers_;
  std::vector<Chunk> chunks_;  // one a slot
  Chunk* filling_ = nullptr;
  ChunkStream stream_;  // last: it stops its workers before the chunks go
};

struct ChunkPipeline {
  // gather(chunk, slot): fills slot (0 .. Slots(workers) - 1) with chunk's records.
  std::function<void(std::size_t chunk, std::size_t slot)> Gather;
  // format and emit as ChunkStream's.
  ChunkStream::FormatFunction Format;
  ChunkStream::EmitFunction Emit;

  // How many slots Run uses with that many workers.
  static std::size_t Slots(unsigned workers) {
    return ChunkStream::Slots(workers > 0 ? workers : 1);
  }

  // Runs chunks 0 .. chunks - 1 through the three steps with `workers`
  // threads (at least 1), which start with chunk `threadedFrom`: the chunks
  // before it are formatted here as worker 0 (a short run starts no
  // threads). An exception from format is thrown again here, after the
  // workers have stopped.
  void Run(std::size_t chunks, unsigned workers, std::size_t threadedFrom = 0) const;
};

}  // namespace orvilex
