#pragma once
// Decoding a load: the inputs of one open command, in the load order, into
// one sequence of records. The window and orvilex-cli both load through
// DecodeLoad, so they decode the same inputs the same way.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "decoding/kiss_decoder.h"
#include "decoding/load_state.h"

namespace orvilex {

// What one input of a load gave. Inputs are KISS logs or SatNOGS frame
// exports, told apart by content (input_decoder.h).
struct InputReport {
  std::string Path;
  DecodeResult Result;  // Result.Error empty: the input was read
};

struct LoadCallbacks {
  // Before an input is decoded (CurrentInputPath is already set to it).
  // Returning false stops the load before that input.
  std::function<bool(const std::string& path)> BeforeInput;
  // During decoding, after every frame and every block read; false stops.
  FrameCallback Progress;
  // After every input, also one that could not be read. False stops.
  std::function<bool(const InputReport& report)> AfterInput;
};

struct LoadSummary {
  std::size_t InputsRead = 0;    // inputs read to their end
  std::size_t InputsFailed = 0;  // inputs that could not be read
  bool Stopped = false;          // a callback stopped the load
  bool OutOfMemory = false;      // memory ran out; the load stopped there
};

// The reason of an input whose decoding ran out of memory.
extern const char kOutOfMemory[];  // "out of memory"

// Decodes paths in the load order (SortLogPaths) and appends their records
// to state; the records already there stay. The identity of every input
// that could be opened goes to state.InputFiles. When memory runs out the
// load stops: the records decoded until then stay, the input is reported
// with kOutOfMemory and OutOfMemory is set.
//
// With more than one decoding thread (KissDecoder::SetThreads), runs of
// small regular files are read and decoded ahead, a file per worker, a
// bounded group at a time, and handed on here in the load order: the
// records, the callbacks (Progress too, at the same points with the same
// records handed on), the reports and the state afterwards are those of
// the one-threaded load. Only when a file is read differs: the files of a
// group are read as the group starts. Exports, devices, FIFOs and large
// files are read here when their turn comes, as on one thread.
LoadSummary DecodeLoad(LoadState& state, std::vector<std::string> paths,
                       const LoadCallbacks& callbacks = {});

// The same into the decoder's own sink (a writer that formats records as
// they come, say). *currentInputPath, when given, is set to each input
// before it is decoded; *inputFiles, when given, gets the identity of each
// input that could be opened.
LoadSummary DecodeLoad(KissDecoder& decoder, std::vector<std::string> paths,
                       const LoadCallbacks& callbacks = {}, std::string* currentInputPath = nullptr,
                       std::vector<FileIdentity>* inputFiles = nullptr);

}  // namespace orvilex
