#include "export/chunk_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "decoding/parallel_decoder.h"

namespace orvilex {
namespace {

enum class SlotState { Free, Filled, Done };

}  // namespace

void ChunkPipeline::Run(std::size_t chunks, unsigned workers) const {
  workers = std::max(1u, workers);
  const std::size_t slotCount = Slots(workers);
  std::vector<SlotState> states(slotCount, SlotState::Free);
  std::vector<std::string> texts(slotCount);
  std::deque<std::size_t> queue;
  bool finished = false;
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable changed;

  auto work = [&](unsigned worker) {
    for (;;) {
      std::size_t slot;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !queue.empty() || finished; });
        if (queue.empty()) return;
        slot = queue.front();
        queue.pop_front();
      }
      try {
        texts[slot].clear();
        Format(worker, slot, texts[slot]);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        states[slot] = SlotState::Done;
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work, w);

  // Waits for the chunk in slot to be formatted and writes it out; false
  // when a worker failed.
  auto emitSlot = [&](std::size_t slot) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return states[slot] == SlotState::Done; });
      states[slot] = SlotState::Free;
      if (failure) return false;
    }
    Emit(texts[slot]);
    return true;
  };
  auto stop = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
    }
    changed.notify_all();
    for (std::thread& t : threads) t.join();
  };

  try {
    bool ok = true;
    std::size_t gathered = 0;
    for (; gathered < chunks && ok; ++gathered) {
      const std::size_t slot = gathered % slotCount;
      // First out goes the chunk that had the slot before.
      if (gathered >= slotCount && !emitSlot(slot)) {
        ok = false;
        break;
      }
      Gather(gathered, slot);
      {
        std::lock_guard<std::mutex> lock(mutex);
        states[slot] = SlotState::Filled;
        queue.push_back(slot);
      }
      changed.notify_all();
    }
    for (std::size_t chunk = gathered > slotCount ? gathered - slotCount : 0;
         chunk < gathered && ok; ++chunk) {
      ok = emitSlot(chunk % slotCount);
    }
  } catch (...) {
    // gather or emit failed: let the workers finish what they hold, then stop.
    stop();
    throw;
  }
  stop();
  if (failure) std::rethrow_exception(failure);
}

unsigned FormattingThreads() { return std::min(4u, DecodingThreads()); }

}  // namespace orvilex
