#include "decoding/load_decoder.h"

#include "decoding/load_order.h"

#include <utility>

namespace orvilex {

LoadSummary DecodeLoad(LoadState& state, std::vector<std::string> paths,
                       const LoadCallbacks& callbacks) {
  return DecodeLoad(state.Decoder, std::move(paths), callbacks, &state.CurrentInputPath);
}

LoadSummary DecodeLoad(KissDecoder& decoder, std::vector<std::string> paths,
                       const LoadCallbacks& callbacks, std::string* currentInputPath) {
  SortLogPaths(paths);
  LoadSummary summary;
  for (const std::string& path : paths) {
    if (currentInputPath) *currentInputPath = path;
    if (callbacks.BeforeInput && !callbacks.BeforeInput(path)) {
      summary.Stopped = true;
      break;
    }
    InputReport report{path, decoder.DecodeKissLog(path, callbacks.Progress)};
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
