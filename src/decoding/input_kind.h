#pragma once
// What kind of input a file is, told by its first bytes whatever its name:
//  - a frames table when its first non-blank line (blank: empty, or a lone
//    CR) begins with "YYYY-MM-DD HH:MM:SS|" (digits in the places of the
//    letters);
//  - possibly a telemetry API page when its first byte after JSON blanks
//    (space, tab, LF, CR) is "[" or "{" (it is one if it then parses as JSON);
//  - a KISS log otherwise.

#include <cstddef>
#include <cstdint>

namespace orvilex {

enum class InputKind {
  KissLog,
  FramesTable,
  TelemetryPage,
};

// Takes the first bytes of a file piece by piece until the kind is known.
class InputKindSniffer {
 public:
  // The next piece; true once the kind is known (later pieces are not needed).
  bool Feed(const char* data, std::size_t size);
  // The kind; at the end of the file, what the bytes so far give.
  InputKind Kind() const;

 private:
  enum class Verdict { Open, Yes, No };
  void FeedTable(char c);
  void FeedPage(char c);

  Verdict table_ = Verdict::Open;
  Verdict page_ = Verdict::Open;
  char line_[20] = {};
  std::size_t lineLength_ = 0;
};

}  // namespace orvilex
