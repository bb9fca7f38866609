/*
 * Builds KISS byte streams for tests, from well-formed telemetry frames down to deliberately
 * broken input. The static functions turn values into plain content; Frame escapes that content
 * and puts it between FENDs, and the time stamp, AX.25 and telemetry calls all end there. Raw,
 * Fend and OpenFrame append pieces that need not form a whole frame. Calls append to one buffer in
 * order, and a flag remembers whether it ends with a frame's closing FEND.
 */
#include "support/kiss_log_writer.h"

#include <cstdio>

namespace orvilex::testing {

ByteString KissLogWriter::Escape(const ByteString& content) {
  ByteString out;
  out.reserve(content.size() + 8);
  for (std::uint8_t b : content) {
    // A FEND inside the content would end the frame early, so it becomes FESC TFEND; FESC itself
    // must then be escaped too.
    if (b == kWriterFend) {
      out.push_back(kWriterFesc);
      out.push_back(kWriterTfend);
    } else if (b == kWriterFesc) {
      out.push_back(kWriterFesc);
      out.push_back(kWriterTfesc);
    } else {
      out.push_back(b);
    }
  }
  return out;
}

ByteString KissLogWriter::EncodeAddress(const std::string& callsign, int ssid, bool last) {
  ByteString out;
  for (std::size_t i = 0; i < 6; ++i) {
    // Short callsigns are padded with blanks to six characters, longer ones cut.
    const unsigned char c = i < callsign.size() ? static_cast<unsigned char>(callsign[i]) : ' ';
    // AX.25 address characters sit one bit to the left: 'A' (0x41) becomes 0x82.
    out.push_back(static_cast<std::uint8_t>(c << 1));
  }
  // The lowest bit marks the end of the address field. SSID 1 gives 0x62, or 0x63 in the last
  // address; only four bits of the SSID are kept.
  out.push_back(static_cast<std::uint8_t>(0x60 | ((ssid & 0x0F) << 1) | (last ? 1 : 0)));
  return out;
}

ByteString KissLogWriter::Ax25Content(const Ax25Frame& frame) {
  ByteString out;
  out.push_back(frame.Command);
  const ByteString dest = EncodeAddress(frame.Destination, frame.DestinationSsid, false);
  // The source closes the address field, so no repeater addresses follow.
  const ByteString src = EncodeAddress(frame.Source, frame.SourceSsid, true);
  out.insert(out.end(), dest.begin(), dest.end());
  out.insert(out.end(), src.begin(), src.end());
  out.push_back(frame.Control);
  out.push_back(frame.Protocol);
  out.insert(out.end(), frame.Info.begin(), frame.Info.end());
  return out;
}

ByteString KissLogWriter::TelemetryPayload(const std::vector<std::uint16_t>& raw,
                                           const TelemetryExtras& extras) {
  ByteString out(kTelemetryPayloadSize, 0);
  // High byte first: 0x0102 is stored as 01 02. Missing values stay zero and surplus ones are
  // ignored.
  for (int i = 0; i < kTelemetryRawCount && i < static_cast<int>(raw.size()); ++i) {
    out[2 * i] = static_cast<std::uint8_t>(raw[i] >> 8);
    out[2 * i + 1] = static_cast<std::uint8_t>(raw[i] & 0xFF);
  }
  for (int i = 0; i < 5; ++i) out[160 + i] = extras.Status[i];
  // The time follows the five status bytes, also high byte first.
  out[165] = static_cast<std::uint8_t>(extras.SatelliteTime >> 24);
  out[166] = static_cast<std::uint8_t>(extras.SatelliteTime >> 16);
  out[167] = static_cast<std::uint8_t>(extras.SatelliteTime >> 8);
  out[168] = static_cast<std::uint8_t>(extras.SatelliteTime);
  return out;
}

ByteString KissLogWriter::BinaryTimeStampBytes(std::uint64_t milliseconds) {
  ByteString out(8);
  // The shifts run from 56 down to 0, so 1000 (0x3E8) ends in 03 E8 after six zero bytes.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(milliseconds >> (56 - 8 * i));
  return out;
}

KissLogWriter& KissLogWriter::ShareFends(bool on) {
  shareFends_ = on;
  return *this;
}

void KissLogWriter::OpenFend() {
  // When sharing, the FEND that closed the previous frame also opens this one: FEND a FEND b FEND,
  // with one FEND between the frames instead of two.
  if (!(shareFends_ && endsWithClosingFend_)) bytes_.push_back(kWriterFend);
}

KissLogWriter& KissLogWriter::Frame(const ByteString& content) {
  OpenFend();
  const ByteString escaped = Escape(content);
  bytes_.insert(bytes_.end(), escaped.begin(), escaped.end());
  bytes_.push_back(kWriterFend);
  endsWithClosingFend_ = true;
  return *this;
}

KissLogWriter& KissLogWriter::OpenFrame(const ByteString& content) {
  OpenFend();
  const ByteString escaped = Escape(content);
  bytes_.insert(bytes_.end(), escaped.begin(), escaped.end());
  // No FEND closes this frame, so the next one writes its own even when sharing.
  endsWithClosingFend_ = false;
  return *this;
}

KissLogWriter& KissLogWriter::Raw(const ByteString& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  // Cleared even if the bytes happen to end in a FEND: only Frame counts as closing one.
  endsWithClosingFend_ = false;
  return *this;
}

KissLogWriter& KissLogWriter::Raw(std::initializer_list<std::uint8_t> bytes) {
  return Raw(ByteString(bytes));
}

KissLogWriter& KissLogWriter::Fend() {
  bytes_.push_back(kWriterFend);
  endsWithClosingFend_ = false;
  return *this;
}

KissLogWriter& KissLogWriter::TimeStampText(const std::string& text) {
  ByteString content;
  content.push_back(9);
  content.insert(content.end(), text.begin(), text.end());
  return Frame(content);
}

KissLogWriter& KissLogWriter::BinaryTimeStamp(std::uint64_t milliseconds) {
  ByteString content;
  content.push_back(9);
  const ByteString ms = BinaryTimeStampBytes(milliseconds);
  content.insert(content.end(), ms.begin(), ms.end());
  return Frame(content);
}

KissLogWriter& KissLogWriter::Ax25(const Ax25Frame& frame) { return Frame(Ax25Content(frame)); }

KissLogWriter& KissLogWriter::Telemetry(const std::vector<std::uint16_t>& raw,
                                        const TelemetryExtras& extras) {
  return TelemetryFrom("ZU1VOD", 1, raw, extras);
}

KissLogWriter& KissLogWriter::TelemetryFrom(const std::string& source, int ssid,
                                            const std::vector<std::uint16_t>& raw,
                                            const TelemetryExtras& extras) {
  Ax25Frame frame;
  // Fields not set here keep the defaults of Ax25Frame.
  frame.Source = source;
  frame.SourceSsid = ssid;
  frame.Info = TelemetryPayload(raw, extras);
  return Ax25(frame);
}

void KissLogWriter::Clear() {
  bytes_.clear();
  // The next frame must write its opening FEND again; the sharing setting itself is kept.
  endsWithClosingFend_ = false;
}

bool KissLogWriter::WriteTo(const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok =
      bytes_.empty() || std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
  // fclose comes first so that the file is closed even after a failed write; it also flushes, so
  // its own failure counts.
  return (std::fclose(f) == 0) && ok;
}

}  // namespace orvilex::testing
