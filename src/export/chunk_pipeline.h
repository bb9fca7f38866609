#pragma once
// Formatting a long export on several threads while its bytes still come
// out in order. The calling thread reads the records of each chunk into a
// slot (gather), worker threads turn slots into text (format), and the
// calling thread writes the texts in chunk order (emit). Only format runs on
// the workers, so gather may read objects that are not safe to share.

#include <cstddef>
#include <functional>
#include <string>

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

struct ChunkPipeline {
  // gather(chunk, slot): fills slot (0 .. Slots(workers) - 1) with chunk's records.
  std::function<void(std::size_t chunk, std::size_t slot)> Gather;
  // format(worker, slot, text): appends the text of the records in slot;
  // worker (0 .. workers - 1) tells which worker's own state to use.
  std::function<void(unsigned worker, std::size_t slot, std::string& text)> Format;
  // emit(text): the texts, in chunk order.
  std::function<void(const std::string& text)> Emit;

  // How many slots Run uses with that many workers.
  static std::size_t Slots(unsigned workers) { return 2 * static_cast<std::size_t>(workers); }

  // Runs chunks 0 .. chunks - 1 through the three steps with `workers`
  // threads (at least 1). An exception from format is thrown again here,
  // after the workers have stopped.
  void Run(std::size_t chunks, unsigned workers) const;
};

// How many threads to format with: the decoding threads, but at most four,
// since writing the bytes out soon limits what more threads would give.
unsigned FormattingThreads();

}  // namespace orvilex
