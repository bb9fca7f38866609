// Runs a fuzz target's check once per input file, without libFuzzer: the
// ordinary test suite replays every committed seed this way (with g++, and
// under the sanitizers in their suite). A broken rule stops the run (see
// fuzz_check.h), so the test fails with the rule named.
//
//   <target> FILE|DIR...   every file named, and every file in each directory
//                          named, in name order; fails when there is none

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The input files named by args, directories replaced by the files in them.
bool CollectInputs(int argc, char** argv, std::vector<fs::path>& inputs) {
  for (int i = 1; i < argc; ++i) {
    const fs::path arg = argv[i];
    std::error_code error;
    if (!fs::is_directory(arg, error)) {
      inputs.push_back(arg);
      continue;
    }
    std::vector<fs::path> files;
    for (fs::directory_iterator it(arg, error), end; !error && it != end; it.increment(error)) {
      if (it->is_regular_file(error)) files.push_back(it->path());
    }
    if (error) {
      std::fprintf(stderr, "%s: %s\n", argv[i], error.message().c_str());
      return false;
    }
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  if (!CollectInputs(argc, argv, inputs)) return 1;
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s FILE|DIR... (at least one input file)\n", argv[0]);
    return 2;
  }
  for (const fs::path& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
      std::fprintf(stderr, "%s could not be opened\n", path.c_str());
      return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    if (in.bad()) {
      std::fprintf(stderr, "%s could not be read\n", path.c_str());
      return 1;
    }
    // A heap block of exactly the input's size, as libFuzzer gives it, so
    // that AddressSanitizer sees a read past the end; never a null pointer,
    // even for an empty input.
    const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
    if (!bytes.empty()) std::memcpy(data.get(), bytes.data(), bytes.size());
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
    std::printf("%s: checked\n", path.c_str());
  }
  std::printf("%zu inputs replayed\n", inputs.size());
  return 0;
}
