#pragma once
// The optional "conf.ini" in the program's directory: where screenshots go,
// whether the screenshot button is shown, and the KISS TCP server that
// "Listen to TNC..." proposes (KISS_HOST, KISS_PORT).

#include <cstddef>
#include <string>

#include "live/listen_address.h"

namespace orvilex {

struct StartupSettings {
  std::string ImageDirectory;  // ends with '/'
  bool ScreenshotButtonVisible = true;
  std::string KissHost = kDefaultKissHost;  // as written (host names keep their case)
  int KissPort = kDefaultKissPort;          // a value that is no port 1..65535 is ignored
};

// Reads programDirectory/conf.ini; a missing or unreadable file gives the
// defaults (the program's directory, button visible).
StartupSettings ReadStartupSettings(const std::string& programDirectory);
// The same from the file's text.
StartupSettings ParseStartupSettings(const std::string& text, const std::string& programDirectory);

// The largest conf.ini that is read; the rest of a longer file is ignored.
constexpr std::size_t kMaxSettingsFileBytes = 1 << 24;

}  // namespace orvilex
