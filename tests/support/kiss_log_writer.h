#pragma once
// Builds KISS logs: frames with byte stuffing, raw bytes for malformed input,
// time-stamp frames, AX.25 addresses and telemetry frames. Every log the
// project makes itself comes from here: the test fixtures, the sample log
// (examples/), the benchmark log (bench/) and the fuzz seeds (fuzz/).
//
//   KissLogWriter log;
//   log.TimeStampText("2014-09-08 10:21:33.120 UTC;1.5;2;3")
//      .Telemetry({100, 200, 4095})
//      .WriteTo(path);

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace orvilex::testing {

using ByteString = std::vector<std::uint8_t>;

constexpr std::uint8_t kWriterFend = 0xC0;
constexpr std::uint8_t kWriterFesc = 0xDB;
constexpr std::uint8_t kWriterTfend = 0xDC;
constexpr std::uint8_t kWriterTfesc = 0xDD;

// Size of the telemetry information field: 80 u16 counts, 5 status bytes, u32 time.
constexpr std::size_t kTelemetryPayloadSize = 169;
constexpr int kTelemetryRawCount = 80;

// Content of a telemetry frame apart from the raw counts.
struct TelemetryExtras {
  std::array<std::uint8_t, 5> Status{};  // fields 80..84 (bit 0 used)
  std::uint32_t SatelliteTime = 0;       // tenths of a second, field 85
};

// One AX.25 UI frame as the satellite or a station sends it.
struct Ax25Frame {
  std::string Destination = "CQ";
  int DestinationSsid = 0;
  std::string Source = "ZU1VOD";
  int SourceSsid = 1;
  std::uint8_t Command = 0x00;   // KISS command byte (0 = data on port 0)
  std::uint8_t Control = 0x03;   // UI frame
  std::uint8_t Protocol = 0xF0;  // no layer 3
  ByteString Info;
};

class KissLogWriter {
 public:
  // --- pieces, without FENDs or stuffing ---------------------------------

  // FEND -> FESC TFEND, FESC -> FESC TFESC, every other byte as it is.
  static ByteString Escape(const ByteString& content);
  // Six call-sign bytes (each character shifted left one bit, padded with
  // blanks) and the SSID byte 0x60 | ssid << 1 | (last ? 1 : 0).
  static ByteString EncodeAddress(const std::string& callsign, int ssid, bool last);
  // Command byte, destination, source, control, protocol and info: the
  // unescaped content of a frame (FrameBuffer positions 1..L-1).
  static ByteString Ax25Content(const Ax25Frame& frame);
  // The 169-byte telemetry payload: raw[i] as big-endian u16 at offset 2*i
  // (counts missing from raw are 0), the status bytes, the satellite time.
  static ByteString TelemetryPayload(const std::vector<std::uint16_t>& raw,
                                     const TelemetryExtras& extras = {});
  // Big-endian milliseconds, 8 bytes.
  static ByteString BinaryTimeStampBytes(std::uint64_t milliseconds);

  // --- appending to the log ----------------------------------------------

  // When on, consecutive frames share one FEND (C0 a C0 b C0) instead of
  // each having its own pair (C0 a C0 C0 b C0). Off by default.
  KissLogWriter& ShareFends(bool on);

  // A frame: FEND, the escaped content, FEND.
  KissLogWriter& Frame(const ByteString& content);
  // FEND and the escaped content, without the closing FEND (a frame that the
  // end of the file cuts off, when nothing follows).
  KissLogWriter& OpenFrame(const ByteString& content);
  // Bytes exactly as given, no stuffing and no FENDs (stray or malformed input).
  KissLogWriter& Raw(const ByteString& bytes);
  KissLogWriter& Raw(std::initializer_list<std::uint8_t> bytes);
  KissLogWriter& Fend();

  // Command-9 frame whose content after the command byte is the text's bytes.
  KissLogWriter& TimeStampText(const std::string& text);
  // Command-9 frame whose content after the command byte is 8 big-endian bytes.
  KissLogWriter& BinaryTimeStamp(std::uint64_t milliseconds);
  // An AX.25 frame.
  KissLogWriter& Ax25(const Ax25Frame& frame);
  // A telemetry frame of ZU1VOD-1 to CQ with the given raw counts.
  KissLogWriter& Telemetry(const std::vector<std::uint16_t>& raw,
                           const TelemetryExtras& extras = {});
  // A telemetry-sized frame from another station.
  KissLogWriter& TelemetryFrom(const std::string& source, int ssid,
                               const std::vector<std::uint16_t>& raw,
                               const TelemetryExtras& extras = {});

  // --- result ------------------------------------------------------------
  const ByteString& Bytes() const { return bytes_; }
  std::size_t Size() const { return bytes_.size(); }
  void Clear();
  // Writes the bytes to path (replacing it); false when that failed.
  bool WriteTo(const std::string& path) const;

 private:
  void OpenFend();

  ByteString bytes_;
  bool shareFends_ = false;
  bool endsWithClosingFend_ = false;
};

}  // namespace orvilex::testing
