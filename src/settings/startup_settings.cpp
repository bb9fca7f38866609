#include "settings/startup_settings.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "util/paths.h"

namespace orvilex {
namespace {

std::string Trimmed(const std::string& s) {
  const std::size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  const std::size_t end = s.find_last_not_of(" \t");
  return s.substr(begin, end - begin + 1);
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

StartupSettings ParseStartupSettings(const std::string& text, const std::string& programDirectory) {
  StartupSettings settings;
  settings.ImageDirectory = WithTrailingSeparator(programDirectory);
  // Editors on Windows may begin a UTF-8 file with a byte-order mark; it is
  // not part of the first line's key.
  static const char kUtf8Bom[] = "\xEF\xBB\xBF";
  std::size_t start = text.compare(0, 3, kUtf8Bom) == 0 ? 3 : 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Upper(Trimmed(line.substr(0, equals)));
    const std::string value = Trimmed(line.substr(equals + 1));
    if (key == "IMAGE_PATH") {
      // An empty value overrides an earlier line like any other, but means
      // the program's directory: used verbatim it would put screenshots into
      // the file system's root.
      settings.ImageDirectory = WithTrailingSeparator(value.empty() ? programDirectory : value);
    } else if (key == "SCREENSHOT") {
      settings.ScreenshotButtonVisible = Upper(value) == "YES";
    } else if (key == "KISS_HOST") {
      if (IsPlausibleHost(value)) settings.KissHost = value;
    } else if (key == "KISS_PORT") {
      if (const std::optional<int> port = ParsePort(value)) settings.KissPort = *port;
    }
  }
  return settings;
}

StartupSettings ReadStartupSettings(const std::string& programDirectory) {
  std::string text;
  const std::string path = WithTrailingSeparator(programDirectory) + "conf.ini";
  // Opened without blocking: a conf.ini that is not a regular file (a FIFO,
  // a device) is ignored like a missing one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat info {};
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    char block[1 << 16];
    bool failed = false;
    while (text.size() < kMaxSettingsFileBytes) {
      const ssize_t n = ::read(fd, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed = true;
      if (n <= 0) break;
      text.append(block,
                  std::min(static_cast<std::size_t>(n), kMaxSettingsFileBytes - text.size()));
    }
    if (failed) text.clear();  // unreadable: the defaults
  }
  if (fd >= 0) ::close(fd);
  return ParseStartupSettings(text, programDirectory);
}

}  // namespace orvilex
