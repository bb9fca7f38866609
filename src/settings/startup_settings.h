#pragma once
// The optional "conf.ini" in the program's directory: where screenshots go
// and whether the screenshot button is shown.

#include <cstddef>
#include <string>

namespace orvilex {

struct StartupSettings {
  std::string ImageDirectory;  // ends with '/'
  bool ScreenshotButtonVisible = true;
};

// Reads programDirectory/conf.ini; a missing or unreadable file gives the
// defaults (the program's directory, button visible).
StartupSettings ReadStartupSettings(const std::string& programDirectory);
// The same from the file's text.
StartupSettings ParseStartupSettings(const std::string& text, const std::string& programDirectory);

// The largest conf.ini that is read; the rest of a longer file is ignored.
constexpr std::size_t kMaxSettingsFileBytes = 1 << 24;

}  // namespace orvilex
