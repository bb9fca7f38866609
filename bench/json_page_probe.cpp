// What reading a telemetry page costs in resident memory with one JSON
// reader (see json_page_readers.h): reads the page into the frames a load
// decodes and prints the peak resident set size (VmHWM) before and after,
// with the number of frames and their digest.
//
//   orvilex-json-page-probe simdjson|nlohmann-dom|nlohmann-sax PAGE
//   -> frames=1000000 skipped=0 digest=0123456789abcdef empty_kb=3712 peak_kb=700000

#include <cinttypes>
#include <cstdio>

#include "json_page_readers.h"
#include "process_status.h"

int main(int argc, char** argv) {
  orvilex::bench::JsonReader reader;
  if (argc != 3 || !orvilex::bench::JsonReaderByName(argv[1], reader)) {
    std::fprintf(stderr, "usage: orvilex-json-page-probe READER PAGE; readers:");
    for (auto r : orvilex::bench::AvailableJsonReaders()) {
      std::fprintf(stderr, " %s", orvilex::bench::JsonReaderName(r));
    }
    std::fprintf(stderr, "\n");
    return 2;
  }
  const long emptyKb = orvilex::bench::StatusKilobytes("VmHWM:");
  orvilex::ReceivedFrameList frames;
  if (!orvilex::bench::ReadPageWith(reader, argv[2], frames)) {
    std::fprintf(stderr, "orvilex-json-page-probe: %s: not read as a page\n", argv[2]);
    return 1;
  }
  const long peakKb = orvilex::bench::StatusKilobytes("VmHWM:");
  if (emptyKb < 0 || peakKb < 0) {
    std::fprintf(stderr, "orvilex-json-page-probe: no /proc/self/status\n");
    return 1;
  }
  std::printf("frames=%zu skipped=%" PRIu64 " digest=%016" PRIx64 " empty_kb=%ld peak_kb=%ld\n",
              frames.Frames().size(), frames.Skipped(), orvilex::bench::FramesDigest(frames),
              emptyKb, peakKb);
  return 0;
}
