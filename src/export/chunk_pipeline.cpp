/*
 * Passes chunks through a ring of text slots: the calling thread submits a slot, a worker or the
 * calling thread itself formats it, and the calling thread emits the texts in order of submission.
 * submitted_ and emitted_ only grow; modulo the slot count they name the slot to fill and the slot
 * to emit. While workers run, one mutex guards the queue, the formatted flags, the stop flag and
 * the first failure. Callers alternate NextSlot and Submit, then call Finish.
 */
#include "export/chunk_pipeline.h"

#include <algorithm>
#include <utility>

#include "decoding/parallel_decoder.h"

namespace orvilex {

ChunkStream::ChunkStream(unsigned workers, FormatFunction format, EmitFunction emit,
                         std::size_t threadedFrom)
    : workers_(workers),
      threadedFrom_(threadedFrom),
      format_(std::move(format)),
      emit_(std::move(emit)),
      texts_(Slots(workers)),
      startWorkers_(workers > 0),
      formatted_(texts_.size(), 0) {}

ChunkStream::~ChunkStream() { StopWorkers(); }

std::size_t ChunkStream::Slots(unsigned workers) {
  // At least one slot, since the counters are taken modulo this number even without workers.
  return std::max<std::size_t>(1, 2 * static_cast<std::size_t>(workers));
}

std::size_t ChunkStream::NextSlot() {
  if (submitted_ - emitted_ == texts_.size()) EmitOldest();
  return submitted_ % texts_.size();
}

void ChunkStream::Submit() {
  const std::size_t slot = submitted_ % texts_.size();
  if (threads_.empty() && startWorkers_ && submitted_ >= threadedFrom_) StartWorkers();
  if (threads_.empty()) {
    // Nothing is held by workers: the chunk goes out at once.
    texts_[slot].clear();
    format_(0, slot, texts_[slot]);
    ++submitted_;
    emit_(texts_[slot]);
    ++emitted_;
    return;
  }
  bool failed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    failed = failure_ != nullptr;
    if (!failed) queue_.push_back(slot);
  }
  if (failed) Fail();
  ++submitted_;
  work_.notify_one();
}

void ChunkStream::Finish() {
  while (emitted_ < submitted_) EmitOldest();
  StopWorkers();
}

void ChunkStream::StartWorkers() {
  // Cleared first, so a failed start is not tried again with each chunk.
  startWorkers_ = false;
  threads_.reserve(workers_);
  for (unsigned w = 0; w < workers_; ++w) {
    try {
      threads_.emplace_back([this, w] { Work(w); });
    } catch (const std::exception&) {
      // No memory for another thread's stack: the threads there are do the
      // work, or this thread when there are none.
      break;
    }
  }
}

void ChunkStream::Work(unsigned worker) {
  for (;;) {
    std::size_t slot;
    bool skip;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [&] { return !queue_.empty() || stopping_; });
      if (stopping_) return;
      slot = queue_.front();
      queue_.pop_front();
      skip = failure_ != nullptr;  // its text would never go out
    }
    if (!skip) {
      try {
        texts_[slot].clear();
        // Runs without the lock: the slot is this worker's alone until its flag is set under the
        // mutex.
        format_(worker, slot, texts_[slot]);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      formatted_[slot] = 1;
    }
    done_.notify_one();
  }
}

void ChunkStream::EmitOldest() {
  const std::size_t slot = emitted_ % texts_.size();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return formatted_[slot] != 0 || failure_ != nullptr; });
    if (failure_) {
      // Fail locks the same mutex again through StopWorkers.
      lock.unlock();
      Fail();
    }
    // Reset so that the slot's next chunk is waited for afresh.
    formatted_[slot] = 0;
  }
  emit_(texts_[slot]);
  ++emitted_;
}

void ChunkStream::StopWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  work_.notify_all();
  // Joined without the mutex, which workers need to see stopping_ and return.
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void ChunkStream::Fail() {
  StopWorkers();
  // The workers are joined by now, so failure_ can be read without the lock.
  std::rethrow_exception(failure_);
}

void ChunkPipeline::Run(std::size_t chunks, unsigned workers, std::size_t threadedFrom) const {
  ChunkStream stream(std::max(1u, workers), Format, Emit, threadedFrom);
  for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
    Gather(chunk, stream.NextSlot());
    stream.Submit();
  }
  stream.Finish();
}

unsigned FormattingThreads() { return std::min(4u, DecodingThreads()); }

}  // namespace orvilex
