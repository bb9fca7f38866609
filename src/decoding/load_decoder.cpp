#include "decoding/load_decoder.h"

#include <new>
#include <sys/stat.h>
#include <utility>

#include "decoding/input_decoder.h"
#include "decoding/load_order.h"

namespace orvilex {

const char kOutOfMemory[] = "out of memory";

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
  for (const std::string& path : paths) {
    if (currentInputPath) *currentInputPath = path;
    if (callbacks.BeforeInput && !callbacks.BeforeInput(path)) {
      summary.Stopped = true;
      break;
    }
    InputReport report{path, {}};
    try {
      report.Result = DecodeInput(decoder, path, callbacks.Progress);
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
