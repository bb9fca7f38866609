#include "decoding/input_kind.h"

namespace orvilex {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "YYYY-MM-DD HH:MM:SS|" by the places of digits and separators.
bool LooksLikeTablePrefix(const char* line) {
  static const char kShape[] = "dddd-dd-dd dd:dd:dd|";
  for (int i = 0; i < 20; ++i) {
    if (kShape[i] == 'd' ? !IsDigit(line[i]) : line[i] != kShape[i]) return false;
  }
  return true;
}

}  // namespace

bool InputKindSniffer::Feed(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (table_ == Verdict::Open) FeedTable(data[i]);
    if (page_ == Verdict::Open) FeedPage(data[i]);
    if (table_ == Verdict::Yes || page_ == Verdict::Yes) return true;
    if (table_ == Verdict::No && page_ == Verdict::No) return true;
  }
  return false;
}

void InputKindSniffer::FeedTable(char c) {
  if (c == '\n') {
    // A blank line (empty or a lone CR) is passed over; any other line that
    // ends before 20 bytes is not the start of a table.
    const bool blank = lineLength_ == 0 || (lineLength_ == 1 && line_[0] == '\r');
    if (!blank) table_ = Verdict::No;
    lineLength_ = 0;
    return;
  }
  line_[lineLength_++] = c;
  if (lineLength_ == 20) table_ = LooksLikeTablePrefix(line_) ? Verdict::Yes : Verdict::No;
}

void InputKindSniffer::FeedPage(char c) {
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return;
  page_ = (c == '[' || c == '{') ? Verdict::Yes : Verdict::No;
}

InputKind InputKindSniffer::Kind() const {
  if (table_ == Verdict::Yes) return InputKind::FramesTable;
  if (page_ == Verdict::Yes) return InputKind::TelemetryPage;
  return InputKind::KissLog;
}

}  // namespace orvilex
