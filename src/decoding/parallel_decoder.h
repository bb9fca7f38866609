#pragma once
// Decoding one large input on several threads, with the same records, in the
// same order, as the one-threaded decoder gives.
//
// Every FEND is a frame boundary and no escape outlasts its frame, so the
// bytes between two FENDs can be cut at any FEND into chunks that decode on
// their own. Only the time-stamp state flows from chunk to chunk: each chunk
// is decoded with its text and numbers unknown, and its records take what
// the chunks before them left as soon as all are done. The bytes before the
// first and after the last FEND of each window go through the caller's
// decoder as usual, so a frame split between two windows is assembled there.
//
// A chunk can also be a whole small file of a load: each file is read and
// decoded on a worker from the state a file starts with (the text unknown,
// the numbers 0), and its records take the text the files before it left
// when they are handed on, in the load order. Where the one-threaded
// decoder would call its callback, the handing on calls it too, with the
// same records handed on, the same counts and the same time-stamp state.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decoding/kiss_decoder.h"

namespace orvilex {

// Smaller files decode faster on one thread than it takes to start others;
// many of them are decoded a file per worker.
constexpr std::uint64_t kParallelMinimumBytes = std::uint64_t(8) << 20;

class ParallelDecoder {
 public:
  // Decodes into decoder's sink and time-stamp state with up to `threads`
  // threads in chunks of about chunkBytes.
  ParallelDecoder(KissDecoder& decoder, unsigned threads, std::size_t chunkBytes = 128 << 10);
  ~ParallelDecoder();
  ParallelDecoder(const ParallelDecoder&) = delete;
  ParallelDecoder& operator=(const ParallelDecoder&) = delete;

  // As KissDecoder::Feed for the bytes of the current file; bytes are kept
  // until a window is full. The callback is called after every window.
  bool Feed(const std::uint8_t* data, std::size_t size, DecodeResult& result,
            const FrameCallback& callback);
  // Decodes what is kept; call before the decoder's EndFile.
  bool Flush(DecodeResult& result, const FrameCallback& callback);

  unsigned Threads() const { return threads_; }

  // Reads and decodes the files paths[0 .. count) (paths must outlive the
  // handing on), each on its own, on the workers. With keepSteps the
  // points where the one-threaded decoder calls its callback are kept, so
  // that HandOnFile can call one there.
  void DecodeFiles(const std::string* paths, std::size_t count, bool keepSteps);
  // Whether file i of the last DecodeFiles was decoded: a regular file
  // smaller than kParallelMinimumBytes, read without error, not a SatNOGS
  // export, decoded in the memory there was. Any other is left to the
  // one-threaded decoder (DecodeInput), which reads it or says why not.
  bool FileDecoded(std::size_t i) const;
  // Hands the records of decoded file i on to the decoder's sink, as
  // DecodeKissLog would have appended them from the decoder's time-stamp
  // state; calls callback (when given) where DecodeKissLog would have, and
  // stops where it returns false. The decoder's time stamp and file
  // progress are those DecodeKissLog would leave; the result is the one it
  // would give. Files are handed on in order, each once.
  DecodeResult HandOnFile(std::size_t i, const FrameCallback& callback);

 private:
  struct Chunk;
  bool DecodeWindow(const std::uint8_t* data, std::size_t size, DecodeResult& result,
                    const FrameCallback& callback);
  void DecodeRegion(const std::uint8_t* begin, const std::uint8_t* end, DecodeResult& result);
  void RunOnWorkers(std::size_t jobs, const std::function<void(std::size_t)>& job);
  void WorkerLoop();
  // Runs job(index); what it threw, if anything.
  static std::exception_ptr RunJob(const std::function<void(std::size_t)>& job, std::size_t index);

  KissDecoder& decoder_;
  unsigned threads_;
  std::size_t chunkBytes_;
  std::vector<std::uint8_t> window_;
  unsigned windowsDone_ = 0;  // windows decoded so far, while they still grow
  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::size_t files_ = 0;  // files of the last DecodeFiles

  // A small fixed set of worker threads that run the jobs of one region.
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::exception_ptr failure_;  // the first exception a job threw in this region
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t jobCount_ = 0;
  std::size_t nextJob_ = 0;
  std::size_t jobsLeft_ = 0;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
};

// The number of threads to decode with on this machine.
unsigned DecodingThreads();

// Calls part(begin, end) for consecutive stretches that together cover
// 0 .. count - 1: on up to DecodingThreads() threads, with at least
// minPerThread items each, when count is at least twice that (the calling
// thread takes the first stretch); else once, here. A stretch whose thread
// cannot be started is done here too. For reads that are bound by memory.
void ForEachStretch(std::size_t count, std::size_t minPerThread,
                    const std::function<void(std::size_t begin, std::size_t end)>& part);

}  // namespace orvilex
