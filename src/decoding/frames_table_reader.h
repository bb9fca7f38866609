#pragma once
// Reads a frames table of the SatNOGS network, as its database gives them
// out: one entry per line, exactly "YYYY-MM-DD HH:MM:SS|HEX" with an optional
// final CR, the time in UTC and HEX the frame's bytes (either case, an even
// number of digits, possibly none). Blank lines (empty, or a lone CR) are not
// entries; every other line that is not such an entry is skipped, by its
// line number (every line counts, from 1).
//
// The text is taken in pieces as they are read, and a frame is decoded while
// its digits arrive, so a line of any length costs only its frame's bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoding/received_frame_list.h"

namespace orvilex {

class FramesTableReader {
 public:
  explicit FramesTableReader(ReceivedFrameList& frames);

  // The next piece of the file.
  void Feed(const char* data, std::size_t size);
  // The end of the file: a last line without a line feed counts as well.
  void Finish();

 private:
  enum class State {
    Prefix,          // taking the "YYYY-MM-DD HH:MM:SS|" of a line
    Digits,          // taking the hex digits
    CarriageReturn,  // after a CR, which must end the line
    Bad,             // the line is skipped; waiting for its end
  };
  static constexpr std::size_t kPrefixLength = 20;

  const char* TakePrefix(const char* p, const char* end);
  const char* TakeDigits(const char* p, const char* end);
  void EndLine();

  ReceivedFrameList& frames_;
  State state_ = State::Prefix;
  std::uint64_t line_ = 1;
  char prefix_[kPrefixLength] = {};
  std::size_t prefixLength_ = 0;
  std::int64_t milliseconds_ = 0;
  std::vector<std::uint8_t> frame_;
  int highDigit_ = -1;  // the first digit of a pair that a piece ended in
};

}  // namespace orvilex
