// Measures what a load costs in resident memory: decodes the logs named (KISS
// logs or SatNOGS exports, as a load decodes them) into
// a RecordStore and a RawFrameLog and prints the peak resident set size
// (VmHWM) before and after, and the difference per record.
//
//   orvilex-memory-probe LOG...
//   -> records=1000000 empty_kb=3712 peak_kb=1131520 bytes_per_record=1154.8

#include <cstdio>
#include <memory>
#include <string>

#include "decoding/input_decoder.h"
#include "decoding/load_state.h"
#include "process_status.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: orvilex-memory-probe LOG...\n");
    return 2;
  }
  const long emptyKb = orvilex::bench::StatusKilobytes("VmHWM:");
  auto state = std::make_unique<orvilex::LoadState>();
  for (int i = 1; i < argc; ++i) {
    const orvilex::DecodeResult result = orvilex::DecodeInput(state->Decoder, argv[i]);
    if (!result.Error.empty()) {
      std::fprintf(stderr, "orvilex-memory-probe: %s: %s\n", argv[i], result.Error.c_str());
      return 1;
    }
  }
  const long peakKb = orvilex::bench::StatusKilobytes("VmHWM:");
  const int records = state->Store.Count();
  if (records == 0 || emptyKb < 0 || peakKb < 0) {
    std::fprintf(stderr, "orvilex-memory-probe: no records or no /proc/self/status\n");
    return 1;
  }
  if (state->RawLog.LineCount() != static_cast<std::size_t>(records)) {
    std::fprintf(stderr, "orvilex-memory-probe: %zu raw log lines for %d records\n",
                 state->RawLog.LineCount(), records);
    return 1;
  }
  const double perRecord = (static_cast<double>(peakKb - emptyKb) * 1024.0) / records;
  std::printf("records=%d empty_kb=%ld peak_kb=%ld bytes_per_record=%.1f\n", records, emptyKb,
              peakKb, perRecord);
  return 0;
}
