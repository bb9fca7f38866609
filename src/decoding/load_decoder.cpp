#include "decoding/load_decoder.h"

#include <memory>
#include <new>
#include <sys/stat.h>
#include <utility>

#include "decoding/input_decoder.h"
#include "decoding/load_order.h"
#include "decoding/parallel_decoder.h"

namespace orvilex {

const char kOutOfMemory[] = "out of memory";

namespace {

// A group of small files decoded ahead on the workers: at most this many
// files and bytes (the records wait in memory until they are handed on).
constexpr std::size_t kGroupFilesPerThread = 16;
constexpr std::uint64_t kGroupBytesPerThread = std::uint64_t(1) << 20;

// The end of the run of inputs from `first` that may be decoded ahead, a
// file per worker: regular files below kParallelMinimumBytes (and names
// that are not there, which the workers leave to be reported in their
// place). Devices, FIFOs and large files end the run; they are read on
// this thread as always.
std::size_t SmallFilesFrom(const std::vector<std::string>& paths, std::size_t first,
                           unsigned threads) {
  const std::size_t maxFiles = kGroupFilesPerThread * threads;
  const std::uint64_t maxBytes = kGroupBytesPerThread * threads;
  std::uint64_t bytes = 0;
  std::size_t end = first;
  while (end < paths.size() && end - first < maxFiles) {
    struct stat info {};
    std::uint64_t size = 0;
    if (::stat(paths[end].c_str(), &info) == 0) {
      if (!S_ISREG(info.st_mode)) break;
      size = static_cast<std::uint64_t>(info.st_size);
      if (size >= kParallelMinimumBytes) break;
    }
    if (end > first && bytes + size > maxBytes) break;
    bytes += size;
    ++end;
  }
  return end;
}

}  // namespace

LoadSummary DecodeLoad(LoadState& state, std::vector<std::string> paths,
                       const LoadCallbacks& callbacks) {
  return DecodeLoad(state.Decoder, std::move(paths), callbacks, &state.CurrentInputPath,
                    &state.InputFiles);
}

LoadSummary DecodeLoad(KissDecoder& decoder, std::vector<std::string> paths,
                       const LoadCallbacks& callbacks, std::string* currentInputPath,
                       std::vector<FileIdentity>* inputFiles) {
  SortLogPaths(paths);
  LoadSummary summary;
  // Runs of small files are decoded ahead on the workers, a group at a time,
  // and handed on here in order; every other input is decoded here.
  std::unique_ptr<ParallelDecoder> parallel;
  std::size_t groupBegin = 0;
  std::size_t groupEnd = 0;
  for (std::size_t index = 0; index < paths.size(); ++index) {
    const std::string& path = paths[index];
    if (index >= groupEnd && decoder.Threads() > 1) {
      groupBegin = index;
      groupEnd = SmallFilesFrom(paths, index, decoder.Threads());
      if (groupEnd - groupBegin < 2) {
        groupEnd = index;  // a single small file is decoded here at once
      } else {
        try {
          if (!parallel) parallel = std::make_unique<ParallelDecoder>(decoder, decoder.Threads());
          parallel->DecodeFiles(&paths[groupBegin], groupEnd - groupBegin,
                                static_cast<bool>(callbacks.Progress));
        } catch (const std::bad_alloc&) {
          groupEnd = index;  // decoded here, where running out is reported
        }
      }
    }
    const bool decodedAhead = index < groupEnd && parallel->FileDecoded(index - groupBegin);
    if (currentInputPath) *currentInputPath = path;
    if (callbacks.BeforeInput && !callbacks.BeforeInput(path)) {
      summary.Stopped = true;
      break;
    }
    InputReport report{path, {}};
    try {
      report.Result = decodedAhead ? parallel->HandOnFile(index - groupBegin, callbacks.Progress)
                                   : DecodeInput(decoder, path, callbacks.Progress);
      if (report.Result.Error.empty() && !report.Result.Input.Valid) {
        struct stat info {};  // an export of frames, read by its own reader
        if (::stat(path.c_str(), &info) == 0) report.Result.Input = IdentityOfStat(info);
      }
      if (inputFiles && report.Result.Input.Valid) inputFiles->push_back(report.Result.Input);
    } catch (const std::bad_alloc&) {
      // The frame being assembled is dropped; what was stored before stays.
      decoder.EndFile();
      struct stat info {};
      if (inputFiles && ::stat(path.c_str(), &info) == 0) {
        inputFiles->push_back(IdentityOfStat(info));
      }
      report.Result.Error = kOutOfMemory;
      summary.OutOfMemory = true;
    }
    if (report.Result.Error.empty()) {
      ++summary.InputsRead;
    } else {
      ++summary.InputsFailed;
    }
    const bool goOn = !callbacks.AfterInput || callbacks.AfterInput(report);
    if (report.Result.Stopped || !goOn || summary.OutOfMemory) {
      summary.Stopped = true;
      break;
    }
  }
  return summary;
}

}  // namespace orvilex
