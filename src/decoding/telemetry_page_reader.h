#pragma once
// Reads a telemetry API page of the SatNOGS network: JSON (RFC 8259, UTF-8)
// that is an array of entries, or an object whose "results" member is that
// array. An entry is an object whose "timestamp" is a string
// "YYYY-MM-DDTHH:MM:SS[.digits][Z|+HH:MM|-HH:MM]" and whose "frame" is a
// string of hex digits (either case, an even number); its other members are
// ignored. Entries that are not such objects are skipped, by their index
// in the array from 0. A member given twice counts with its last value.

#include <cstddef>

#include "decoding/received_frame_list.h"

namespace orvilex {

// Bytes that must be readable after the end of the text given to
// ReadTelemetryPage (their content does not matter).
constexpr std::size_t kTelemetryPagePadding = 64;

enum class TelemetryPageOutcome {
  NotJson,       // the text is not JSON (nothing was added)
  NoEntryArray,  // JSON without an array of entries (nothing was added)
  Entries,       // the entries were added or skipped
};

// Reads the page in text[0..size) into frames (which it empties first;
// they stay empty unless the outcome is Entries). The whole
// text is checked, also the members that are ignored, so that only JSON
// counts as a page; values nested more than 1024 deep are taken as not JSON.
TelemetryPageOutcome ReadTelemetryPage(const char* text, std::size_t size,
                                       ReceivedFrameList& frames);

}  // namespace orvilex
