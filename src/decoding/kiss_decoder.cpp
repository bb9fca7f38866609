#include "decoding/kiss_decoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decoding/field_conversion.h"
#include "decoding/parallel_decoder.h"
#include "decoding/time_stamp.h"

namespace orvilex {

const char kNotARegularFile[] = "not a regular file";

namespace {

constexpr int kTelemetryCommandMinLength = 186;  // positions 1..186 hold the whole payload
constexpr int kPayloadStart = 18;
constexpr std::size_t kReadBlock = 1 << 16;
// Smaller files decode faster on one thread than it takes to start others.
constexpr std::uint64_t kParallelMinimumBytes = 8 << 20;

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

}  // namespace

std::string DecodeCallsign(const FrameBuffer& frame, int p) {
  char text[6];
  for (int k = 0; k < 6; ++k) text[k] = static_cast<char>(frame.At(p + k) >> 1);
  int begin = 0;
  int end = 6;
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  std::string callsign(text + begin, static_cast<std::size_t>(end - begin));
  const int ssid = (frame.At(p + 6) & 0x1E) >> 1;
  if (ssid > 0) {
    callsign.push_back('-');
    if (ssid >= 10) callsign.push_back('1');
    callsign.push_back(static_cast<char>('0' + ssid % 10));
  }
  return callsign;
}

bool IsTimeStampFrame(const FrameBuffer& frame) {
  return frame.Length() > 0 && frame.At(1) == 9;
}

bool IsTelemetryFrame(const FrameBuffer& frame) {
  if (frame.Length() < kTelemetryCommandMinLength || frame.At(1) == 9) return false;
  // The source address (positions 9..15) names the satellite, any SSID.
  return DecodeCallsign(frame, 9).find(kSatelliteCallsign) != std::string::npos;
}

KissDecoder::KissDecoder(RecordStore& store, RawFrameLog& rawLog)
    : ownSink_(std::make_unique<StoreSink>(store, rawLog)), sink_(*ownSink_) {}

KissDecoder::KissDecoder(RecordSink& sink) : sink_(sink) {}

double KissDecoder::StampNumber(int which) const {
  return (which >= 1 && which <= 3) ? stamp_.Numbers[which - 1] : 0;
}

void KissDecoder::BeginFile() {
  fileBytesFed_ = 0;
  fileSize_ = 0;
  inFrame_ = false;
  escape_ = false;
  frame_.Clear();
  stamp_.Numbers[0] = stamp_.Numbers[1] = stamp_.Numbers[2] = 0;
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
      frame_.Append(p, static_cast<std::size_t>(special - p));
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
  if (IsTimeStampFrame(frame_)) {
    ++result.TimeStamps;
    TakeTimeStampFrame();
    return;
  }
  if (!IsTelemetryFrame(frame_)) return;
  TakeTelemetryFrame(stamp_);
  ++result.Records;
}

bool KissDecoder::DecodeReceivedFrame(const std::uint8_t* frame, std::size_t size,
                                      const std::string& timestamp) {
  frame_.Clear();
  frame_.Push(0);  // command byte 0: a data frame
  frame_.Append(frame, static_cast<int>(std::min<std::size_t>(size, FrameBuffer::kCapacity)));
  const bool telemetry = IsTelemetryFrame(frame_);
  if (telemetry) {
    receivedStamp_.Text = timestamp;
    TakeTelemetryFrame(receivedStamp_);
  }
  frame_.Clear();
  return telemetry;
}

void KissDecoder::TakeTimeStampFrame() {
  const char* text = reinterpret_cast<const char*>(frame_.Data()) + 1;
  ApplyTimeStampFrame(std::string_view(text, static_cast<std::size_t>(frame_.Length() - 1)),
                      stamp_);
}

void KissDecoder::TakeTelemetryFrame(const TimeStampState& stamp) {
  const int length = frame_.Length();
  const bool values = sink_.NeedsValues();
  if (values) ConvertFields(frame_, values_);
  sink_.TakeRecord(stamp, frame_.Data() + (kPayloadStart - 1),
                   static_cast<std::size_t>(length - (kPayloadStart - 1)),
                   values ? values_ : nullptr);
}

DecodeResult KissDecoder::DecodeBytes(const std::uint8_t* data, std::size_t size,
                                      const FrameCallback& callback) {
  DecodeResult result;
  BeginFile();
  Feed(data, size, result, callback);
  EndFile();
  return result;
}

DecodeResult KissDecoder::DecodeKissLog(const std::string& path, const FrameCallback& callback) {
  DecodeResult result;
  BeginFile();
  // Opening a FIFO or a device must not wait for a writer or a carrier.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    result.Error = std::strerror(errno);
    EndFile();
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    result.Error = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    result.Error = std::strerror(EISDIR);
  } else if (!S_ISREG(info.st_mode) && (regularFilesOnly_ || !S_ISCHR(info.st_mode))) {
    result.Error = kNotARegularFile;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (!result.Error.empty()) {
    EndFile();
    return result;
  }
  result.Input = IdentityOfStat(info);
  const bool regular = S_ISREG(info.st_mode);
  if (!regular) {
    // A device the user named is read as it comes.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  // A regular file is read up to the size it has now.
  std::uint64_t left = regular ? static_cast<std::uint64_t>(info.st_size) : 0;
  result.Size = left;
  fileSize_ = left;
  // A large file is decoded on several threads when that was asked for.
  std::unique_ptr<ParallelDecoder> parallel;
  if (threads_ > 1 && regular && left >= kParallelMinimumBytes) {
    parallel = std::make_unique<ParallelDecoder>(*this, threads_);
  }
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kReadBlock]);
  bool goOn = true;
  while (!regular || left > 0) {
    const std::size_t want =
        regular && left < kReadBlock ? static_cast<std::size_t>(left) : kReadBlock;
    const ssize_t n = ::read(fd, block.get(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.Error = std::strerror(errno);
      break;
    }
    if (n == 0) break;  // the end (a file that shrank ends early)
    if (regular) left -= static_cast<std::uint64_t>(n);
    fileBytesFed_ += static_cast<std::uint64_t>(n);
    goOn = parallel ? parallel->Feed(block.get(), static_cast<std::size_t>(n), result, callback)
                    : Feed(block.get(), static_cast<std::size_t>(n), result, callback);
    if (!goOn) break;
  }
  if (parallel && goOn) parallel->Flush(result, callback);
  EndFile();
  return result;
}

}  // namespace orvilex
