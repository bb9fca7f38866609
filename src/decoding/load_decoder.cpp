#include "decoding/load_decoder.h"

#include <new>
#include <sys/stat.h>

#include "decoding/load_order.h"

namespace orvilex {

const char kOutOfMemory[] = "out of memory";

LoadSummary DecodeLoad(LoadState& state, std::vector<std::string> paths,
                       const LoadCallbacks& callbacks) {
  SortLogPaths(paths);
  LoadSummary summary;
  for (const std::string& path : paths) {
    state.CurrentInputPath = path;
    if (callbacks.BeforeInput && !callbacks.BeforeInput(path)) {
      summary.Stopped = true;
      break;
    }
    InputReport report{path, {}};
    try {
      report.Result = state.Decoder.DecodeKissLog(path, callbacks.Progress);
      if (report.Result.Input.Valid) state.InputFiles.push_back(report.Result.Input);
    } catch (const std::bad_alloc&) {
      // The decoder's frame is dropped; what was stored before stays.
      state.Decoder.EndFile();
      struct stat info {};
      if (::stat(path.c_str(), &info) == 0) state.InputFiles.push_back(IdentityOfStat(info));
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
