// The file reader on arbitrary bytes: the bytes written to a file and read
// through the load entry (DecodeLoad, which also tells SatNOGS exports
// apart) and through KissDecoder::DecodeKissLog. Checks:
//   - the file is read to its end, every byte once, with no error, and the
//     load names it among its input files;
//   - read from the file, a KISS log gives exactly the records, raw log
//     lines and time stamp that the same bytes give in memory;
//   - through the load entry a KISS log gives the same again, and whatever
//     its kind the load's raw log has one line per record.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "decoding/kiss_decoder.h"
#include "decoding/load_decoder.h"
#include "decoding/load_state.h"
#include "fuzz_check.h"

namespace {

// One file in a directory of this process, rewritten for every input.
const std::string& InputPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvilex-reader-fuzz-XXXXXX";
    FUZZ_CHECK(::mkdtemp(&pattern[0]) != nullptr);
    static const std::string* const directory = new std::string(pattern);  // outlives atexit
    std::atexit([] {
      ::unlink((*directory + "/input.kss").c_str());
      ::rmdir(directory->c_str());
    });
    return pattern + "/input.kss";
  }();
  return path;
}

void SameRecords(const orvilex::LoadState& a, const orvilex::LoadState& b) {
  FUZZ_CHECK(a.Store.Count() == b.Store.Count());
  FUZZ_CHECK(a.RawLog.LineCount() == b.RawLog.LineCount());
  for (int n = 1; n <= a.Store.Count(); ++n) {
    FUZZ_CHECK(a.Store.Timestamp(n) == b.Store.Timestamp(n));
    for (int k = 1; k <= 3; ++k) {
      const double x = a.Store.StampValue(n, k);
      const double y = b.Store.StampValue(n, k);
      FUZZ_CHECK(x == y || (x != x && y != y));
    }
    for (int i = 0; i < orvilex::kFieldCount; ++i) {
      FUZZ_CHECK(a.Store.Value(n, i) == b.Store.Value(n, i));
    }
    FUZZ_CHECK(a.RawLog.Line(static_cast<std::size_t>(n - 1)) ==
               b.RawLog.Line(static_cast<std::size_t>(n - 1)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = InputPath();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
    FUZZ_CHECK(std::fclose(f) == 0);
  }
  struct stat info {};
  FUZZ_CHECK(::stat(path.c_str(), &info) == 0);

  // In memory, as the reference.
  orvilex::LoadState memory;
  const orvilex::DecodeResult expected = memory.Decoder.DecodeBytes(data, size);

  // The KISS decoder's own file reading.
  orvilex::LoadState fromFile;
  const orvilex::DecodeResult read = fromFile.Decoder.DecodeKissLog(path);
  FUZZ_CHECK(read.Error.empty());
  FUZZ_CHECK(read.Bytes == size && read.Size == size);
  FUZZ_CHECK(read.Input == orvilex::IdentityOfStat(info));
  FUZZ_CHECK(read.Records == expected.Records && read.Frames == expected.Frames);
  FUZZ_CHECK(fromFile.Decoder.CurrentTimestamp() == memory.Decoder.CurrentTimestamp());
  SameRecords(fromFile, memory);

  // The load entry, which reads SatNOGS exports by their own rules.
  orvilex::LoadState load;
  orvilex::LoadCallbacks callbacks;
  orvilex::InputKind kind = orvilex::InputKind::KissLog;
  callbacks.AfterInput = [&kind](const orvilex::InputReport& report) {
    kind = report.Result.Kind;
    return true;
  };
  const orvilex::LoadSummary summary = orvilex::DecodeLoad(load, {path}, callbacks);
  FUZZ_CHECK(summary.InputsRead == 1 && summary.InputsFailed == 0 && !summary.OutOfMemory);
  FUZZ_CHECK(load.InputFiles.size() == 1 && load.InputFiles[0] == orvilex::IdentityOfStat(info));
  FUZZ_CHECK(load.CurrentInputPath == path);
  FUZZ_CHECK(load.RawLog.LineCount() == static_cast<std::size_t>(load.Store.Count()));
  if (kind == orvilex::InputKind::KissLog) SameRecords(load, memory);
  return 0;
}
