#pragma once
// The state that the window's parts share for the whole run.

#include <string>

#include "decoding/kiss_decoder.h"
#include "decoding/raw_frame_log.h"
#include "decoding/record_store.h"

namespace orvilex {

struct ProgramState {
  RecordStore Store;                        // records of the current load
  RawFrameLog RawLog;                       // one line per telemetry frame of the load
  KissDecoder Decoder{Store, RawLog};       // keeps the time stamp for the whole run
  int SelectedField = 0;                    // field charted and highlighted
  std::string CurrentInputPath;             // log decoded last; names the exports
  std::string ImageDirectory;               // prefix of screenshot paths, ends with '/'

  ProgramState() = default;
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;
};

}  // namespace orvilex
