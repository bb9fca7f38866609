#pragma once
// What a load of telemetry inputs builds: the records, the raw frame log and
// the decoder whose time-stamp text lasts the whole run.

#include <string>
#include <vector>

#include "decoding/kiss_decoder.h"
#include "decoding/parallel_decoder.h"
#include "decoding/raw_frame_log.h"
#include "decoding/record_store.h"

namespace orvilex {

struct LoadState {
  RecordStore Store;                     // records of the current load
  RawFrameLog RawLog;                    // one line per telemetry frame of the load
  KissDecoder Decoder{Store, RawLog};    // keeps the time stamp for the whole run
  std::string CurrentInputPath;          // input decoded last; names the exports
  std::vector<FileIdentity> InputFiles;  // the inputs of the load that could be read

  // Large inputs are decoded on all the machine's cores.
  LoadState() { Decoder.SetThreads(DecodingThreads()); }
  LoadState(const LoadState&) = delete;
  LoadState& operator=(const LoadState&) = delete;

  // Empties the records and the raw log for a new load; the decoder's
  // time-stamp text stays.
  void ClearRecords() {
    Store.Clear();
    RawLog.Clear();
    InputFiles.clear();
  }
};

}  // namespace orvilex
