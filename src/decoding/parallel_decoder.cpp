#include "decoding/parallel_decoder.h"

#include <exception>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "decoding/input_kind.h"
#include "util/input_file.h"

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

}  // namespace

// One chunk: a piece of a region, or a whole file. Decoded on a worker into
// buffered records (or formatted text), handed on in order afterwards.
struct ParallelDecoder::Chunk : RecordSink {
  // Where the one-threaded decoder would call its callback: the counts then.
  struct Step {
    std::uint64_t bytes;
    std::uint64_t frames;
    std::uint64_t timeStamps;
    std::uint64_t records;
  };

  const std::uint8_t* begin = nullptr;
  const std::uint8_t* end = nullptr;
  const std::string* path = nullptr;  // a whole file: the one to read
  RecordSink* target = nullptr;
  bool formatted = false;
  bool keepSteps = false;
  bool decoded = false;       // a whole file that was read and decoded here
  std::string formattedFrom;  // the text the records were formatted from

  TimeStampState start;  // the state the chunk is decoded from
  DecodeResult result;
  // The state after each time-stamp frame of the chunk; the first
  // stampCount are this chunk's (the others are kept for their buffers).
  std::vector<TimeStampState> stamps;
  std::size_t stampCount = 0;
  std::vector<std::uint32_t> recordStamps;  // time-stamp frames before each record
  std::vector<std::uint8_t> payloads;
  std::vector<std::size_t> payloadEnds;
  std::vector<double> values;
  std::string text;
  std::vector<std::size_t> textEnds;  // formatted: where each record's text ends
  std::size_t records = 0;
  std::vector<Step> steps;
  std::vector<std::uint8_t> bytes;  // a whole file's bytes
  std::vector<std::size_t> reads;   // and the size of each block read

  // Handing on: the records before `next` are handed on; `handed` is the
  // resolved state of time-stamp count `handedStamps`.
  std::size_t next = 0;
  TimeStampState handed;
  std::size_t handedStamps = 0;
  bool handedValid = false;
  std::string piece;

  void Clear(RecordSink* sink) {
    target = sink;
    formatted = sink->FormatsValuesOnly();
    result = DecodeResult();
    stampCount = 0;
    recordStamps.clear();
    payloads.clear();
    payloadEnds.clear();
    values.clear();
    text.clear();
    textEnds.clear();
    records = 0;
    steps.clear();
    decoded = false;
  }

  void Reset(const std::uint8_t* b, const std::uint8_t* e, RecordSink* sink) {
    Clear(sink);
    begin = b;
    end = e;
    path = nullptr;
    keepSteps = false;
    start = UnknownState();
  }

  void ResetFile(const std::string* file, RecordSink* sink, bool withSteps) {
    Clear(sink);
    begin = end = nullptr;
    path = file;
    keepSteps = withSteps;
    start = TimeStampState();  // text unknown (empty), numbers 0 as BeginFile sets them
  }

  // Gives back the memory of a file that could not be decoded here.
  void Release() {
    Clear(target);
    std::vector<TimeStampState>().swap(stamps);
    std::vector<std::uint32_t>().swap(recordStamps);
    std::vector<std::uint8_t>().swap(payloads);
    std::vector<std::size_t>().swap(payloadEnds);
    std::vector<double>().swap(values);
    std::string().swap(text);
    std::vector<std::size_t>().swap(textEnds);
    std::vector<Step>().swap(steps);
    std::vector<std::uint8_t>().swap(bytes);
    std::vector<std::size_t>().swap(reads);
  }

  // After every frame (and every piece fed): keeps the state a time-stamp
  // frame left, and the counts where the callback would run.
  void Note(const KissDecoder& decoder) {
    if (result.TimeStamps != stampCount) {
      if (stampCount == stamps.size()) stamps.emplace_back();
      TimeStampState& state = stamps[stampCount++];
      state.Text.assign(decoder.TimeStamp().Text);
      for (int k = 0; k < 3; ++k) state.Numbers[k] = decoder.TimeStamp().Numbers[k];
    }
    if (keepSteps) {
      steps.push_back(Step{result.Bytes, result.Frames, result.TimeStamps, result.Records});
    }
  }

  void Decode() {
    KissDecoder decoder(*this);
    decoder.BeginFile();
    decoder.SetTimeStamp(start);
    const FrameCallback note = [&] {
      Note(decoder);
      return true;
    };
    decoder.Feed(begin, static_cast<std::size_t>(end - begin), result, note);
    decoder.EndFile();
  }

  // A whole file, read in the blocks DecodeKissLog reads; decoded is false
  // when it is left to the one-threaded decoder.
  void DecodeFile() {
    InputFile file;
    if (!file.Open(*path).Ok() || !file.IsRegularFile() ||
        file.SizeAtOpen() >= kParallelMinimumBytes) {
      return;
    }
    const std::size_t size = static_cast<std::size_t>(file.SizeAtOpen());
    bytes.resize(size);
    reads.clear();
    std::size_t got = 0;
    for (;;) {
      const std::size_t n = file.Read(bytes.data() + got, std::min(kKissReadBlock, size - got));
      if (n == 0) break;
      reads.push_back(n);
      got += n;
    }
    if (!file.Error().empty()) return;  // the one-threaded decoder says why
    // Exports are read by their own readers.
    InputKindSniffer sniffer;
    sniffer.Feed(reinterpret_cast<const char*>(bytes.data()), got);
    if (sniffer.Kind() != InputKind::KissLog) return;

    KissDecoder decoder(*this);
    decoder.SetTimeStamp(start);
    decoder.BeginFile();
    const FrameCallback note = [&] {
      Note(decoder);
      return true;
    };
    std::size_t at = 0;
    for (const std::size_t n : reads) {
      decoder.Feed(bytes.data() + at, n, result, note);
      at += n;
    }
    decoder.EndFile();
    result.Input = file.Identity();
    result.Size = file.SizeAtOpen();
    decoded = true;
  }

  bool NeedsValues() const override { return target->NeedsValues(); }

  void TakeRecord(const TimeStampState&, const std::uint8_t* payload, std::size_t length,
                  const double* recordValues) override {
    ++records;
    if (formatted) {
      target->FormatValues(recordValues, text);
      textEnds.push_back(text.size());
      return;
    }
    recordStamps.push_back(static_cast<std::uint32_t>(result.TimeStamps));
    payloads.insert(payloads.end(), payload, payload + length);
    payloadEnds.push_back(payloads.size());
    if (recordValues) values.insert(values.end(), recordValues, recordValues + kFieldCount);
  }

  // The state after `count` time-stamp frames of this chunk, for a chunk
  // that starts from `before`.
  void StateAfter(std::size_t count, const TimeStampState& before, TimeStampState& state) const {
    ResolveInto(state, before, count == 0 ? start : stamps[count - 1], count > 0);
  }
  TimeStampState EndState(const TimeStampState& before) const {
    TimeStampState state;
    StateAfter(stampCount, before, state);
    return state;
  }

  // For a sink that formats whole records: formats the buffered records with
  // their time stamps resolved from `before` (on a worker); from then on
  // the chunk hands on their texts.
  void FormatRecords(const TimeStampState& before) {
    std::vector<TimeStampState> resolved(stampCount + 1);
    for (std::size_t k = 0; k <= stampCount; ++k) StateAfter(k, before, resolved[k]);
    text.clear();
    textEnds.clear();
    std::size_t payloadStart = 0;
    for (std::size_t i = 0; i < recordStamps.size(); ++i) {
      target->FormatRecord(resolved[recordStamps[i]], payloads.data() + payloadStart,
                           payloadEnds[i] - payloadStart,
                           values.empty() ? nullptr : values.data() + i * kFieldCount, text);
      textEnds.push_back(text.size());
      payloadStart = payloadEnds[i];
    }
    formatted = true;
    formattedFrom.assign(before.Text);
  }

  void StartHandingOn() {
    next = 0;
    handedValid = false;
  }

  // Hands on the records from `next` up to `last` with their time stamps
  // resolved from `before`.
  void HandOnUpTo(std::size_t last, const TimeStampState& before) {
    if (last <= next) return;
    if (formatted) {
      const std::size_t from = next == 0 ? 0 : textEnds[next - 1];
      const std::size_t to = textEnds[last - 1];
      if (from == 0 && to == text.size()) {
        target->TakeFormatted(text, last - next);
      } else {
        piece.assign(text, from, to - from);
        target->TakeFormatted(piece, last - next);
      }
      next = last;
      return;
    }
    std::size_t payloadStart = next == 0 ? 0 : payloadEnds[next - 1];
    for (; next < last; ++next) {
      if (!handedValid || recordStamps[next] != handedStamps) {
        handedStamps = recordStamps[next];
        StateAfter(handedStamps, before, handed);
        handedValid = true;
      }
      target->TakeRecord(handed, payloads.data() + payloadStart, payloadEnds[next] - payloadStart,
                         values.empty() ? nullptr : values.data() + next * kFieldCount);
      payloadStart = payloadEnds[next];
    }
  }

  // Hands the records on to the target with their time stamps resolved from
  // `before`; returns the state after this chunk.
  TimeStampState HandOn(const TimeStampState& before) {
    StartHandingOn();
    HandOnUpTo(records, before);
    return EndState(before);
  }

  // A whole file's records, as DecodeKissLog would have taken them (see
  // ParallelDecoder::HandOnFile).
  DecodeResult HandOnFile(KissDecoder& decoder, const FrameCallback& callback) {
    const TimeStampState before = decoder.TimeStamp();
    decoder.BeginFile();
    decoder.SetFileProgress(0, result.Size);
    StartHandingOn();
    try {
      if (callback) {
        std::uint64_t shownStamps = 0;
        for (const Step& step : steps) {
          HandOnUpTo(static_cast<std::size_t>(step.records), before);
          if (step.timeStamps != shownStamps) {
            shownStamps = step.timeStamps;
            TimeStampState state;
            StateAfter(static_cast<std::size_t>(shownStamps), before, state);
            decoder.SetTimeStamp(state);
          }
          decoder.SetFileProgress(step.bytes, result.Size);
          if (!callback()) {
            DecodeResult stopped = result;
            stopped.Bytes = step.bytes;
            stopped.Frames = step.frames;
            stopped.TimeStamps = step.timeStamps;
            stopped.Records = step.records;
            stopped.Stopped = true;
            decoder.EndFile();
            return stopped;
          }
        }
      }
      HandOnUpTo(records, before);
    } catch (...) {
      // The sink ran out of memory: the decoder holds the state of the record
      // it was given, as it would have.
      TimeStampState state;
      StateAfter(next < recordStamps.size() ? recordStamps[next] : stampCount, before, state);
      decoder.SetTimeStamp(state);
      throw;
    }
    decoder.SetTimeStamp(EndState(before));
    decoder.SetFileProgress(result.Bytes, result.Size);
    decoder.EndFile();
    return result;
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

void ParallelDecoder::DecodeFiles(const std::string* paths, std::size_t count, bool keepSteps) {
  while (chunks_.size() < count) chunks_.push_back(std::make_unique<Chunk>());
  RecordSink& sink = decoder_.Sink();
  for (std::size_t i = 0; i < count; ++i) chunks_[i]->ResetFile(&paths[i], &sink, keepSteps);
  files_ = count;
  RunOnWorkers(count, [this](std::size_t i) {
    Chunk& chunk = *chunks_[i];
    try {
      chunk.DecodeFile();
    } catch (const std::bad_alloc&) {
      // Left to the one-threaded decoder, which reports it when memory is
      // still short.
      chunk.Release();
    }
  });
}

bool ParallelDecoder::FileDecoded(std::size_t i) const {
  return i < files_ && chunks_[i]->path && chunks_[i]->decoded;
}

DecodeResult ParallelDecoder::HandOnFile(std::size_t i, const FrameCallback& callback) {
  Chunk& chunk = *chunks_[i];
  RecordSink& sink = decoder_.Sink();
  if (sink.FormatsRecords() && !sink.FormatsValuesOnly()) {
    // The text each file starts from is known once the files before it are
    // handed on: that of this file, and from its end state that of the
    // next decoded file, and so on. Their records are formatted on the
    // workers at once.
    if (!chunk.formatted) {
      std::size_t end = i;
      while (end < files_ && chunks_[end]->decoded) ++end;
      std::vector<TimeStampState> starts(end - i);
      TimeStampState state = decoder_.TimeStamp();
      for (std::size_t j = i; j < end; ++j) {
        starts[j - i] = state;
        state = chunks_[j]->EndState(state);
      }
      RunOnWorkers(end - i, [&](std::size_t k) { chunks_[i + k]->FormatRecords(starts[k]); });
    }
    // A file starts from the text its predecessor left; should it not, its
    // records are formatted again.
    if (chunk.formattedFrom != decoder_.TimeStamp().Text) chunk.FormatRecords(decoder_.TimeStamp());
  }
  return chunk.HandOnFile(decoder_, callback);
}

unsigned DecodingThreads() {
  if (const char* text = std::getenv("ORVILEX_THREADS")) {
    const long n = std::strtol(text, nullptr, 10);
    if (n >= 1 && n <= 256) return static_cast<unsigned>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return std::max(1u, std::min(n, 64u));
}

void ForEachStretch(std::size_t count, std::size_t minPerThread,
                    const std::function<void(std::size_t begin, std::size_t end)>& part) {
  // (Asking for the number of cores reads a file: not for short stretches.)
  const std::size_t threads =
      count < 2 * minPerThread ? 1 : std::min<std::size_t>(DecodingThreads(), count / minPerThread);
  if (threads <= 1) {
    if (count > 0) part(0, count);
    return;
  }
  const std::size_t length = (count + threads - 1) / threads;
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  for (std::size_t begin = length; begin < count; begin += length) {
    const std::size_t end = std::min(begin + length, count);
    try {
      helpers.emplace_back([&part, begin, end] { part(begin, end); });
    } catch (const std::exception&) {
      // No thread to be had: this one does the stretch.
      part(begin, end);
    }
  }
  part(0, std::min(length, count));
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace orvilex
