#pragma once
// The texts that tell how listening goes, the same in the window's status
// line and on orvilex-cli's standard error.

#include <cstdint>
#include <string>

#include "live/listen_address.h"

namespace orvilex {

// "listening to HOST:PORT, N records"
std::string ListeningText(const ListenAddress& address, std::uint64_t records);
// "HOST:PORT: <reason>, retrying in S s"
std::string RetryingText(const ListenAddress& address, const std::string& reason, int seconds);

// Why a connection could not be made or was lost.
enum class ConnectionFault { Refused, HostNotFound, ClosedByServer, Reset, TimedOut, Other };
// The reason's text; detail is the text for Other.
std::string FaultReason(ConnectionFault fault, const std::string& detail = {});

// The proposed recording name for a session started at the given time
// (milliseconds since 1970-01-01 UTC): "davezo_YYYYMMDD_HHMMSS.kss" in UTC.
std::string RecordingFileName(std::int64_t utcMilliseconds);

}  // namespace orvilex
