// The conf.ini reader on arbitrary text: it must not crash, the image
// directory ends with '/' (or is empty, the current directory, when there is
// no program directory), it is either the program's directory or a value
// taken from the text, and reading the text from a file gives the same
// settings as parsing it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz_check.h"
#include "settings/startup_settings.h"

namespace {

std::string* programDirectory = nullptr;

void RemoveProgramDirectory() {
  ::unlink((*programDirectory + "/conf.ini").c_str());
  ::rmdir(programDirectory->c_str());
}

// A directory of this process's own, removed when the process ends.
const std::string& ProgramDirectory() {
  if (!programDirectory) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvilex-settings-fuzz-XXXXXX";
    if (!::mkdtemp(&pattern[0])) std::abort();
    programDirectory = new std::string(pattern);
    std::atexit(RemoveProgramDirectory);
  }
  return *programDirectory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvilex;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string& directory = ProgramDirectory();

  const StartupSettings parsed = ParseStartupSettings(text, directory);
  FUZZ_CHECK(!parsed.ImageDirectory.empty());
  FUZZ_CHECK(parsed.ImageDirectory.back() == '/');
  if (parsed.ImageDirectory != directory + "/") {
    const std::string withoutSlash =
        parsed.ImageDirectory.substr(0, parsed.ImageDirectory.size() - 1);
    FUZZ_CHECK(text.find(parsed.ImageDirectory) != std::string::npos ||
               text.find(withoutSlash) != std::string::npos);
  }

  // Without a program directory the default is the current directory (""),
  // never the file system's root; a directory from the text is the same
  // whatever the program directory.
  const StartupSettings rootless = ParseStartupSettings(text, "");
  if (parsed.ImageDirectory == directory + "/") {
    FUZZ_CHECK(rootless.ImageDirectory.empty());
  } else {
    FUZZ_CHECK(rootless.ImageDirectory == parsed.ImageDirectory);
  }
  FUZZ_CHECK(rootless.ScreenshotButtonVisible == parsed.ScreenshotButtonVisible);

  // The same text as the program directory's conf.ini.
  const std::string path = directory + "/conf.ini";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(std::fwrite(text.data(), 1, text.size(), file) == text.size());
  FUZZ_CHECK(std::fclose(file) == 0);
  const StartupSettings read = ReadStartupSettings(directory);
  FUZZ_CHECK(read.ImageDirectory == parsed.ImageDirectory);
  FUZZ_CHECK(read.ScreenshotButtonVisible == parsed.ScreenshotButtonVisible);
  return 0;
}
