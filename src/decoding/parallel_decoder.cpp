#include "decoding/parallel_decoder.h"

#include <exception>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace orvilex {
namespace {

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

// The state a chunk starts from: nothing known. A time-stamp frame always
// sets the text, and sets the numbers whose parts it has; a number that is
// still NaN after it was not set in this chunk (no text gives NaN as a
// leading number).
TimeStampState UnknownState() {
  TimeStampState state;
  state.Numbers[0] = state.Numbers[1] = state.Numbers[2] = kUnknown;
  return state;
}

// The state after a chunk's `chunk` when `before` held at its start, into
// state (whose text keeps its buffer: no allocation per record).
void ResolveInto(TimeStampState& state, const TimeStampState& before, const TimeStampState& chunk,
                 bool textKnown) {
  state.Text.assign(textKnown ? chunk.Text : before.Text);
  for (int k = 0; k < 3; ++k) {
    state.Numbers[k] = std::isnan(chunk.Numbers[k]) ? before.Numbers[k] : chunk.Numbers[k];
  }
}

TimeStampState Resolve(const TimeStampState& before, const TimeStampState& chunk, bool textKnown) {
  TimeStampState state;
  ResolveInto(state, before, chunk, textKnown);
  return state;
}

}  // namespace

// One chunk of a region: decoded on a worker into buffered records (or
// formatted text), handed on in order afterwards.
struct ParallelDecoder::Chunk : RecordSink {
  struct Entry {
    TimeStampState stamp;
    bool textKnown;
  };

  const std::uint8_t* begin = nullptr;
  const std::uint8_t* end = nullptr;
  RecordSink* target = nullptr;
  bool formatted = false;

  DecodeResult result;
  TimeStampState endState;
  std::vector<Entry> entries;  // the first entryCount are this chunk's; kept for their buffers
  std::size_t entryCount = 0;
  std::uint64_t entryStamps = 0;  // result.TimeStamps when the last entry was made
  std::vector<std::uint32_t> recordEntry;
  std::vector<std::uint8_t> payloads;
  std::vector<std::size_t> payloadEnds;
  std::vector<double> values;
  std::string text;
  std::size_t records = 0;
  TimeStampState handed;  // the resolved state of the records being handed on

  void Reset(const std::uint8_t* b, const std::uint8_t* e, RecordSink* sink) {
    begin = b;
    end = e;
    target = sink;
    formatted = sink->FormatsValuesOnly();
    result = DecodeResult();
    entryCount = 0;
    recordEntry.clear();
    payloads.clear();
    payloadEnds.clear();
    values.clear();
    text.clear();
    records = 0;
  }

  void Decode() {
    KissDecoder decoder(*this);
    decoder.BeginFile();
    decoder.SetTimeStamp(UnknownState());
    decoder.Feed(begin, static_cast<std::size_t>(end - begin), result, {});
    decoder.EndFile();
    endState = decoder.TimeStamp();
  }

  bool NeedsValues() const override { return target->NeedsValues(); }

  void TakeRecord(const TimeStampState& stamp, const std::uint8_t* payload, std::size_t length,
                  const double* recordValues) override {
    ++records;
    if (formatted) {
      target->FormatValues(recordValues, text);
      return;
    }
    if (entryCount == 0 || result.TimeStamps != entryStamps) {
      if (entryCount == entries.size()) entries.emplace_back();
      Entry& entry = entries[entryCount++];
      entry.stamp.Text.assign(stamp.Text);
      for (int k = 0; k < 3; ++k) entry.stamp.Numbers[k] = stamp.Numbers[k];
      entry.textKnown = result.TimeStamps > 0;
      entryStamps = result.TimeStamps;
    }
    recordEntry.push_back(static_cast<std::uint32_t>(entryCount - 1));
    payloads.insert(payloads.end(), payload, payload + length);
    payloadEnds.push_back(payloads.size());
    if (recordValues) values.insert(values.end(), recordValues, recordValues + kFieldCount);
  }

  // The state after this chunk, for records after it that start from `before`.
  TimeStampState EndState(const TimeStampState& before) const {
    return Resolve(before, endState, result.TimeStamps > 0);
  }

  // For a sink that formats whole records: formats the buffered records with
  // their time stamps resolved from `before` (on a worker).
  void FormatRecords(const TimeStampState& before) {
    std::vector<TimeStampState> resolved;
    resolved.reserve(entries.size());
    for (const Entry& entry : entries)
      resolved.push_back(Resolve(before, entry.stamp, entry.textKnown));
    std::size_t payloadStart = 0;
    for (std::size_t i = 0; i < recordEntry.size(); ++i) {
      target->FormatRecord(resolved[recordEntry[i]], payloads.data() + payloadStart,
                           payloadEnds[i] - payloadStart,
                           values.empty() ? nullptr : values.data() + i * kFieldCount, text);
      payloadStart = payloadEnds[i];
    }
  }

  // Hands the records on to the target with their time stamps resolved from
  // `before`; returns the state after this chunk.
  TimeStampState HandOn(const TimeStampState& before) {
    if (formatted) {
      if (records > 0) target->TakeFormatted(text, records);
    } else {
      std::size_t payloadStart = 0;
      std::size_t resolved = entryCount;  // the entry `handed` holds; none yet
      for (std::size_t i = 0; i < recordEntry.size(); ++i) {
        if (recordEntry[i] != resolved) {
          resolved = recordEntry[i];
          ResolveInto(handed, before, entries[resolved].stamp, entries[resolved].textKnown);
        }
        target->TakeRecord(handed, payloads.data() + payloadStart, payloadEnds[i] - payloadStart,
                           values.empty() ? nullptr : values.data() + i * kFieldCount);
        payloadStart = payloadEnds[i];
      }
    }
    return Resolve(before, endState, result.TimeStamps > 0);
  }
};

ParallelDecoder::ParallelDecoder(KissDecoder& decoder, unsigned threads, std::size_t chunkBytes)
    : decoder_(decoder),
      threads_(std::max(1u, threads)),
      chunkBytes_(std::max<std::size_t>(chunkBytes, 64)) {
  for (unsigned i = 1; i < threads_; ++i) {
    try {
      workers_.emplace_back([this] { WorkerLoop(); });
    } catch (const std::exception&) {
      // No memory for another thread's stack: the threads there are do the work.
      threads_ = static_cast<unsigned>(workers_.size()) + 1;
      break;
    }
  }
}

ParallelDecoder::~ParallelDecoder() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::exception_ptr ParallelDecoder::RunJob(const std::function<void(std::size_t)>& job,
                                           std::size_t index) {
  try {
    job(index);
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

void ParallelDecoder::WorkerLoop() {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || (generation_ != seen && nextJob_ < jobCount_); });
    if (stopping_) return;
    while (nextJob_ < jobCount_) {
      const std::size_t index = nextJob_++;
      const std::function<void(std::size_t)>& job = *job_;
      lock.unlock();
      std::exception_ptr failure = RunJob(job, index);
      lock.lock();
      if (failure && !failure_) failure_ = failure;
      if (--jobsLeft_ == 0) done_.notify_all();
    }
    seen = generation_;
  }
}

void ParallelDecoder::RunOnWorkers(std::size_t jobs, const std::function<void(std::size_t)>& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  job_ = &job;
  jobCount_ = jobs;
  nextJob_ = 0;
  jobsLeft_ = jobs;
  ++generation_;
  wake_.notify_all();
  // The calling thread takes jobs too.
  while (nextJob_ < jobCount_) {
    const std::size_t index = nextJob_++;
    lock.unlock();
    std::exception_ptr failure = RunJob(job, index);
    lock.lock();
    if (failure && !failure_) failure_ = failure;
    --jobsLeft_;
  }
  done_.wait(lock, [&] { return jobsLeft_ == 0; });
  job_ = nullptr;
  jobCount_ = 0;
  // A job that failed (out of memory) fails the region once all have ended.
  if (failure_) {
    std::exception_ptr failure = failure_;
    failure_ = nullptr;
    std::rethrow_exception(failure);
  }
}

bool ParallelDecoder::Feed(const std::uint8_t* data, std::size_t size, DecodeResult& result,
                           const FrameCallback& callback) {
  if (threads_ <= 1) return decoder_.Feed(data, size, result, callback);
  // The first windows of a file are small, so that its first records come
  // soon; later ones hold a few chunks per thread.
  const std::size_t largest = chunkBytes_ * threads_ * 2;
  while (size > 0) {
    const std::size_t windowBytes = std::min(largest, chunkBytes_ << windowsDone_);
    const std::size_t take = std::min(size, windowBytes - std::min(windowBytes, window_.size()));
    window_.insert(window_.end(), data, data + take);
    data += take;
    size -= take;
    if (window_.size() >= windowBytes) {
      if (!Flush(result, callback)) return false;
      if (windowBytes < largest) ++windowsDone_;
    }
  }
  if (callback && !callback()) {
    result.Stopped = true;
    return false;
  }
  return true;
}

bool ParallelDecoder::Flush(DecodeResult& result, const FrameCallback& callback) {
  if (window_.empty()) return true;
  const bool goOn = DecodeWindow(window_.data(), window_.size(), result, callback);
  window_.clear();
  return goOn;
}

bool ParallelDecoder::DecodeWindow(const std::uint8_t* data, std::size_t size, DecodeResult& result,
                                   const FrameCallback& callback) {
  const auto* first = static_cast<const std::uint8_t*>(std::memchr(data, kFend, size));
  if (!first) return decoder_.Feed(data, size, result, callback);
  const std::uint8_t* last = data + size - 1;
  while (*last != kFend) --last;
  // Up to the first FEND: closes the frame the decoder has open (or opens
  // the first one). After it the decoder stands at an empty, open frame.
  if (!decoder_.Feed(data, static_cast<std::size_t>(first - data) + 1, result, callback)) {
    return false;
  }
  if (last > first) {
    DecodeRegion(first, last + 1, result);
    if (callback && !callback()) {
      result.Stopped = true;
      return false;
    }
  }
  // After the last FEND: the start of a frame that the next window ends.
  return decoder_.Feed(last + 1, static_cast<std::size_t>(data + size - (last + 1)), result,
                       callback);
}

void ParallelDecoder::DecodeRegion(const std::uint8_t* begin, const std::uint8_t* end,
                                   DecodeResult& result) {
  // begin and end[-1] are FENDs. Chunks start at a FEND and end with the
  // FEND that the next one starts at.
  const std::size_t size = static_cast<std::size_t>(end - begin);
  const std::size_t wanted = std::max<std::size_t>(
      1, std::min<std::size_t>(size / chunkBytes_ + 1, static_cast<std::size_t>(threads_) * 2));
  std::vector<const std::uint8_t*> starts{begin};
  for (std::size_t i = 1; i < wanted; ++i) {
    const std::uint8_t* target = begin + i * (size / wanted);
    if (target <= starts.back()) continue;
    const auto* fend = static_cast<const std::uint8_t*>(
        std::memchr(target, kFend, static_cast<std::size_t>(end - 1 - target)));
    if (!fend || fend <= starts.back()) continue;
    starts.push_back(fend);
  }
  const std::size_t count = starts.size();
  while (chunks_.size() < count) chunks_.push_back(std::make_unique<Chunk>());
  RecordSink& sink = decoder_.Sink();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* chunkEnd = i + 1 < count ? starts[i + 1] + 1 : end;
    chunks_[i]->Reset(starts[i], chunkEnd, &sink);
  }
  RunOnWorkers(count, [this](std::size_t i) { chunks_[i]->Decode(); });

  TimeStampState state = decoder_.TimeStamp();
  if (sink.FormatsRecords() && !sink.FormatsValuesOnly()) {
    // The states the chunks start from are known now; format their records
    // on the workers too, then hand the texts on in order.
    std::vector<TimeStampState> starts(count);
    for (std::size_t i = 0; i < count; ++i) {
      starts[i] = state;
      state = chunks_[i]->EndState(state);
    }
    RunOnWorkers(count, [this, &starts](std::size_t i) { chunks_[i]->FormatRecords(starts[i]); });
    for (std::size_t i = 0; i < count; ++i) {
      Chunk& chunk = *chunks_[i];
      if (chunk.records > 0) sink.TakeFormatted(chunk.text, chunk.records);
      result.Frames += chunk.result.Frames;
      result.TimeStamps += chunk.result.TimeStamps;
      result.Records += chunk.result.Records;
    }
    result.Bytes += size - 1;
    decoder_.SetTimeStamp(state);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    Chunk& chunk = *chunks_[i];
    state = chunk.HandOn(state);
    result.Frames += chunk.result.Frames;
    result.TimeStamps += chunk.result.TimeStamps;
    result.Records += chunk.result.Records;
  }
  // The region's first FEND was counted with the bytes before it.
  result.Bytes += size - 1;
  decoder_.SetTimeStamp(state);
}

unsigned DecodingThreads() {
  if (const char* text = std::getenv("ORVILEX_THREADS")) {
    const long n = std::strtol(text, nullptr, 10);
    if (n >= 1 && n <= 256) return static_cast<unsigned>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return std::max(1u, std::min(n, 64u));
}

}  // namespace orvilex
