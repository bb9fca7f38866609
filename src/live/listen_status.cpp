/*
 * Composes the status texts of listening and the proposed file name of a recording. The functions
 * share no state; each builds its string from its arguments alone.
 */
#include "live/listen_status.h"

#include "decoding/time_stamp.h"

namespace orvilex {

std::string ListeningText(const ListenAddress& address, std::uint64_t records) {
  return "listening to " + address.Text() + ", " + std::to_string(records) + " records";
}

std::string RetryingText(const ListenAddress& address, const std::string& reason, int seconds) {
  return address.Text() + ": " + reason + ", retrying in " + std::to_string(seconds) + " s";
}

std::string FaultReason(ConnectionFault fault, const std::string& detail) {
  switch (fault) {
    case ConnectionFault::Refused: return "connection refused";
    case ConnectionFault::HostNotFound: return "host not found";
    case ConnectionFault::ClosedByServer: return "connection closed by the server";
    case ConnectionFault::Reset: return "connection reset";
    case ConnectionFault::TimedOut: return "no answer";
    // Falls to the return below, which uses the caller's detail, or a general text when that is
    // empty.
    case ConnectionFault::Other: break;
  }
  return detail.empty() ? std::string("connection failed") : detail;
}

std::string RecordingFileName(std::int64_t utcMilliseconds) {
  // "YYYY-MM-DD HH:MM:SS.mmm UTC" -> "davezo_YYYYMMDD_HHMMSS.kss"
  const std::string t =
      FormatUtcMilliseconds(static_cast<std::uint64_t>(utcMilliseconds < 0 ? 0 : utcMilliseconds));
  // The offsets step over the separators: "2024-03-05 06:07:08.900 UTC" gives
  // "davezo_20240305_060708.kss". A time before 1970 was raised to 0 and gives
  // "davezo_19700101_000000.kss".
  return "davezo_" + t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2) + "_" + t.substr(11, 2) +
         t.substr(14, 2) + t.substr(17, 2) + ".kss";
}

}  // namespace orvilex
