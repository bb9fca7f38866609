#include "decoding/kiss_decoder.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decoding/field_conversion.h"

namespace orvilex {
namespace {

constexpr int kTelemetryCommandMinLength = 186;  // positions 1..186 hold the whole payload
constexpr int kPayloadStart = 18;
constexpr std::size_t kReadBlock = 1 << 16;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The leading decimal number of a part, "." as the decimal point; 0 when the
// part does not start with a number.
double LeadingNumber(std::string_view part) {
  std::size_t i = 0;
  while (i < part.size() && IsBlank(part[i])) ++i;
  bool negative = false;
  if (i < part.size() && (part[i] == '+' || part[i] == '-')) {
    negative = part[i] == '-';
    ++i;
  }
  std::size_t end = i;
  while (end < part.size() && part[end] >= '0' && part[end] <= '9') ++end;
  bool digits = end > i;
  if (end < part.size() && part[end] == '.') {
    std::size_t frac = end + 1;
    while (frac < part.size() && part[frac] >= '0' && part[frac] <= '9') ++frac;
    digits = digits || frac > end + 1;
    end = frac;
  }
  if (!digits) return 0;
  // An exponent only when it is complete ("1e5"; "1e" stays 1).
  if (end < part.size() && (part[end] == 'e' || part[end] == 'E')) {
    std::size_t e = end + 1;
    if (e < part.size() && (part[e] == '+' || part[e] == '-')) ++e;
    std::size_t ed = e;
    while (ed < part.size() && part[ed] >= '0' && part[ed] <= '9') ++ed;
    if (ed > e) end = ed;
  }
  double value = 0;
  const char* first = part.data() + i;
  const char* last = part.data() + end;
  std::string withZero;
  if (*first == '.') {  // from_chars wants a digit first
    withZero = "0";
    withZero.append(first, last);
    first = withZero.data();
    last = withZero.data() + withZero.size();
  }
  const auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large gives an infinity, too small a zero; keep what is finite.
    value = 0;
  } else if (result.ec != std::errc()) {
    value = 0;
  }
  return negative ? -value : value;
}

// The first byte at or after p that is FEND or FESC, or end.
const std::uint8_t* NextSpecial(const std::uint8_t* p, const std::uint8_t* end) {
#if defined(__SSE2__)
  const __m128i fend = _mm_set1_epi8(static_cast<char>(kFend));
  const __m128i fesc = _mm_set1_epi8(static_cast<char>(kFesc));
  while (end - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, fend), _mm_cmpeq_epi8(chunk, fesc)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != kFend && *p != kFesc) ++p;
  return p;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

std::string DecodeCallsign(const FrameBuffer& frame, int p) {
  std::string text;
  for (int k = 0; k < 6; ++k) text.push_back(static_cast<char>(frame.At(p + k) >> 1));
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) {
    text.clear();
  } else {
    std::size_t end = text.find_last_not_of(' ');
    text = text.substr(begin, end - begin + 1);
  }
  const int ssid = (frame.At(p + 6) & 0x1E) >> 1;
  if (ssid > 0) {
    text.push_back('-');
    text += std::to_string(ssid);
  }
  return text;
}

std::string ByteToHex2(std::uint8_t b) {
  static const char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[b >> 4], kDigits[b & 0x0F]};
}

std::string FormatUtcMilliseconds(std::uint64_t milliseconds) {
  const std::int64_t totalSeconds = static_cast<std::int64_t>(milliseconds / 1000);
  const int ms = static_cast<int>(milliseconds % 1000);
  const std::int64_t days = FloorDiv(totalSeconds, 86400);
  const std::int64_t secondsOfDay = totalSeconds - days * 86400;
  // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
  const std::int64_t z = days + 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t year = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) ++year;
  char text[96];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld.%03d UTC",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(secondsOfDay / 3600),
                static_cast<long long>(secondsOfDay % 3600 / 60),
                static_cast<long long>(secondsOfDay % 60), ms);
  return text;
}

KissDecoder::KissDecoder(RecordStore& store, RawFrameLog& rawLog)
    : store_(store), rawLog_(rawLog) {}

double KissDecoder::StampNumber(int which) const {
  return (which >= 1 && which <= 3) ? numbers_[which - 1] : 0;
}

void KissDecoder::Reset() {
  BeginFile();
  timestamp_.clear();
}

void KissDecoder::BeginFile() {
  inFrame_ = false;
  escape_ = false;
  frame_.Clear();
  numbers_[0] = numbers_[1] = numbers_[2] = 0;
}

void KissDecoder::EndFile() {
  // A frame that the end of the file cuts off is dropped.
  inFrame_ = false;
  escape_ = false;
  frame_.Clear();
}

bool KissDecoder::Feed(const std::uint8_t* data, std::size_t size, DecodeResult& result,
                       const FrameCallback& callback) {
  result.Bytes += size;
  const std::uint8_t* p = data;
  const std::uint8_t* const end = data + size;
  while (p < end) {
    if (!inFrame_) {
      // Skip to the first FEND; it opens the first frame.
      const void* f = std::memchr(p, kFend, static_cast<std::size_t>(end - p));
      if (!f) break;
      p = static_cast<const std::uint8_t*>(f) + 1;
      inFrame_ = true;
      frame_.Clear();
      escape_ = false;
      continue;
    }
    if (!escape_) {
      // Plain bytes up to the next FEND or FESC go in as they are.
      const std::uint8_t* special = NextSpecial(p, end);
      frame_.Append(p, static_cast<int>(special - p));
      p = special;
      if (p == end) break;
    }
    const std::uint8_t b = *p++;
    if (b == kFend) {
      // Closes this frame and opens the next one.
      escape_ = false;
      ++result.Frames;
      if (frame_.Length() > 0) ClassifyFrame(result);
      frame_.Clear();
      if (callback && !callback()) {
        result.Stopped = true;
        return false;
      }
      continue;
    }
    if (escape_) {
      escape_ = false;
      if (b == kTfend) {
        frame_.Push(kFend);
        continue;
      }
      if (b == kTfesc) {
        frame_.Push(kFesc);
        continue;
      }
      // Not an escape pair: the FESC is dropped and the byte taken as it is.
    }
    if (b == kFesc) {
      escape_ = true;
      continue;
    }
    frame_.Push(b);
  }
  if (callback && !callback()) {
    result.Stopped = true;
    return false;
  }
  return true;
}

void KissDecoder::ClassifyFrame(DecodeResult& result) {
  if (frame_.At(1) == 9) {
    ++result.TimeStamps;
    TakeTimeStampFrame();
    return;
  }
  if (frame_.Length() < kTelemetryCommandMinLength) return;
  // The source address text holds "ZU1VOD" exactly when its six call-sign
  // characters are ZU1VOD: blanks are trimmed and the SSID adds only "-N".
  static const char kSatellite[] = "ZU1VOD";
  for (int k = 0; k < 6; ++k) {
    if ((frame_.At(9 + k) >> 1) != static_cast<unsigned char>(kSatellite[k])) return;
  }
  TakeTelemetryFrame();
  ++result.Records;
}

void KissDecoder::TakeTimeStampFrame() {
  const int length = frame_.Length();
  const char* text = reinterpret_cast<const char*>(frame_.Data()) + 1;
  const std::size_t textLength = static_cast<std::size_t>(length - 1);
  const std::string_view content(text, textLength);
  if (content.find("UTC") == std::string_view::npos) {
    if (textLength == 8) {
      // A binary time stamp: big-endian milliseconds since 1970-01-01 UTC.
      std::uint64_t ms = 0;
      for (int k = 0; k < 8; ++k) ms = (ms << 8) | frame_.At(2 + k);
      timestamp_ = FormatUtcMilliseconds(ms);
    } else {
      timestamp_.clear();
    }
    return;
  }
  std::size_t start = 0;
  for (int part = 0; part <= 3; ++part) {
    const std::size_t semicolon = content.find(';', start);
    const std::string_view piece = content.substr(
        start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start);
    if (part == 0) {
      timestamp_.assign(piece.data(), piece.size());
    } else {
      numbers_[part - 1] = LeadingNumber(piece);
    }
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
}

void KissDecoder::TakeTelemetryFrame() {
  const int length = frame_.Length();
  rawLog_.Append(timestamp_, frame_.Data() + (kPayloadStart - 1),
                 static_cast<std::size_t>(length - (kPayloadStart - 1)));
  ConvertFields(frame_, values_);
  store_.Append(timestamp_, numbers_[0], numbers_[1], numbers_[2], values_);
}

DecodeResult KissDecoder::DecodeBytes(const std::uint8_t* data, std::size_t size,
                                      const FrameCallback& callback) {
  DecodeResult result;
  result.Opened = true;
  BeginFile();
  Feed(data, size, result, callback);
  EndFile();
  return result;
}

DecodeResult KissDecoder::DecodeKissLog(const std::string& path, const FrameCallback& callback) {
  DecodeResult result;
  BeginFile();
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    result.Error = std::strerror(errno);
    EndFile();
    return result;
  }
  struct stat info {};
  if (fstat(fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode)) {
    result.Error = std::strerror(EISDIR);
    EndFile();
    return result;
  }
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kReadBlock]);
  result.Opened = true;
  for (;;) {
    const std::size_t n = std::fread(block.get(), 1, kReadBlock, file.get());
    if (n > 0 && !Feed(block.get(), n, result, callback)) break;
    if (n < kReadBlock) {
      if (std::ferror(file.get())) {
        result.Opened = false;
        result.Error = std::strerror(errno ? errno : EIO);
      }
      break;
    }
  }
  EndFile();
  return result;
}

}  // namespace orvilex
