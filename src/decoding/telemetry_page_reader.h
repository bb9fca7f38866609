#pragma once
// Reads a telemetry API page of the SatNOGS network: JSON (RFC 8259, UTF-8)
// that is an array of entries, or an object whose "results" member is that
// array. An entry is an object whose "timestamp" is a string
// "YYYY-MM-DDTHH:MM:SS[.digits][Z|+HH:MM|-HH:MM]" and whose "frame" is a
// string of hex digits (either case, an even number); its other members are
// ignored. Entries that are not such objects are skipped, by their index
// in the array from 0. A member given twice counts with its last value.

#include <cstddef>
#include <functional>

#include "decoding/received_frame_list.h"

namespace orvilex {

// Bytes that must be readable after the end of a page's text (their content
// does not matter).
constexpr std::size_t kTelemetryPagePadding = 64;

// The text of a page in memory that can shrink in place: size bytes and the
// padding after them.
class PageText {
 public:
  // Room for size bytes and the padding (zeroed); Data() is null when there
  // is not enough memory.
  explicit PageText(std::size_t size);
  ~PageText();
  PageText(const PageText&) = delete;
  PageText& operator=(const PageText&) = delete;

  char* Data() { return data_.get(); }
  std::size_t Size() const { return size_; }
  // Fewer bytes than were read: the text ends earlier.
  void SetSize(std::size_t size) { size_ = size; }
  // Keeps only the first size bytes (no padding any more).
  void ShrinkTo(std::size_t size);
  MallocBlock Release() { return std::move(data_); }

 private:
  MallocBlock data_;
  std::size_t size_;
};

enum class TelemetryPageOutcome {
  NotJson,       // the text is not JSON (nothing was added)
  NoEntryArray,  // JSON without an array of entries (nothing was added)
  Entries,       // the entries were added or skipped
  Stopped,       // progress asked to stop (nothing was added)
};

// Reads the page into frames (which it empties first; they stay empty
// unless the outcome is Entries). The whole text is checked, also the
// members that are ignored, so that only JSON counts as a page; values
// nested more than 1024 deep are taken as not JSON. With Entries, the text
// becomes the frames' bytes and frames keeps it: nothing beyond the text and
// the parser's index of it is needed while a page is read.
// progress runs after every entry; false stops the reading.
TelemetryPageOutcome ReadTelemetryPage(PageText& text, ReceivedFrameList& frames,
                                       const std::function<bool()>& progress = {});

}  // namespace orvilex
