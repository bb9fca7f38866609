#include "decoding/load_decoder.h"

#include "decoding/load_order.h"

namespace orvilex {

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
    InputReport report{path, state.Decoder.DecodeKissLog(path, callbacks.Progress)};
    if (report.Result.Error.empty()) {
      ++summary.InputsRead;
    } else {
      ++summary.InputsFailed;
    }
    const bool goOn = !callbacks.AfterInput || callbacks.AfterInput(report);
    if (report.Result.Stopped || !goOn) {
      summary.Stopped = true;
      break;
    }
  }
  return summary;
}

}  // namespace orvilex
