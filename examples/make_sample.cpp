// orvilex-make-sample: writes a small, always identical KISS log of one
// DAVEZO pass, for trying out Orvilex and for the command-line tests.
//
//   orvilex-make-sample [OUT]            the pass (default davezo_pass.kss)
//   orvilex-make-sample --extra [OUT]    a short second log of the next pass
//   orvilex-make-sample --satnogs [OUT]  a later pass as the SatNOGS network's
//                                        frames table (davezo_satnogs.csv)
//   orvilex-make-sample --satnogs-json [OUT]  the same as a telemetry API page
//                                        (davezo_satnogs.json)
//
// The pass: a time-stamp frame before every telemetry frame of ZU1VOD-1,
// with temperatures, currents and voltages that change smoothly from frame
// to frame, and a few frames of other stations in between. Only integer and
// basic floating-point arithmetic is used, so every machine writes the same
// bytes.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "decoding/field_conversion.h"
#include "decoding/time_stamp.h"
#include "support/kiss_log_writer.h"

namespace {

using orvilex::testing::Ax25Frame;
using orvilex::testing::ByteString;
using orvilex::testing::KissLogWriter;
using orvilex::testing::TelemetryExtras;

// Sine of an angle in degrees (Bhaskara's approximation, good to 0.2 %).
double Sine(double degrees) {
  while (degrees < 0) degrees += 360;
  while (degrees >= 360) degrees -= 360;
  double sign = 1;
  if (degrees >= 180) {
    degrees -= 180;
    sign = -1;
  }
  const double x = degrees * (180 - degrees);
  return sign * 4 * x / (40500 - x);
}

std::uint16_t Clamp(double count) {
  if (count < 0) return 0;
  if (count > 4095) return 4095;
  return static_cast<std::uint16_t>(count + 0.5);
}

std::uint16_t CountOfVolts(double volts) { return Clamp(volts * 4096 / 5); }

// The count that gives the temperature t on field 17 + k; V is found by
// bisection on [0, 5], where every calibration falls as V rises.
std::uint16_t CountOfTemperature(int k, double t) {
  const orvilex::TemperatureCoefficients& c = orvilex::TemperatureCoefficientsOf(17 + k);
  double lo = 0, hi = 5;
  for (int i = 0; i < 60; ++i) {
    const double v = (lo + hi) / 2;
    const double tv = c.A * v * v - c.B * v + c.C;
    if (tv > t)
      lo = v;
    else
      hi = v;
  }
  return CountOfVolts((lo + hi) / 2);
}

// A UI frame of another station (command byte 0, no layer 3).
Ax25Frame Station(const char* destination, const char* source, int sourceSsid,
                  const std::string& info) {
  Ax25Frame frame;
  frame.Destination = destination;
  frame.Source = source;
  frame.SourceSsid = sourceSsid;
  frame.Info = ByteString(info.begin(), info.end());
  return frame;
}

// "2014-09-08 10:21:33.120 UTC" for milliseconds after midnight of 8 Sep 2014.
std::string StampText(long long ms, const char* date) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %02lld:%02lld:%02lld.%03lld UTC", date, ms / 3600000,
                ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  return text;
}

// The time-stamp text before a telemetry frame: the reception time, the
// receiver frequency in Hz, the Doppler shift in Hz and the elevation in
// tenths of a degree, as in "...UTC;437.515150;10150;5.0".
std::string TimeStampText(long long ms, const char* date, long long hz, long long doppler,
                          int elevationTenths) {
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, ";%lld.%06lld;%lld;%d.%d", hz / 1000000, hz % 1000000,
                doppler, elevationTenths / 10, elevationTenths % 10);
  return StampText(ms, date) + numbers;
}

// The raw counts of telemetry frame k of n.
std::vector<std::uint16_t> TelemetryCounts(int k, int n, bool sunlit) {
  const double s = static_cast<double>(k) / (n - 1);  // 0..1 over the pass
  const double spin = k * 23.0;                       // degrees of rotation per frame
  std::vector<std::uint16_t> raw(80);
  // 0..14 solar cell currents, mA = 5*R/(4096*9)*1000.
  for (int i = 0; i < 15; ++i) {
    double ma = 0;
    if (sunlit) {
      const double facing = Sine(spin + i * 24.0);
      ma = facing > 0 ? 35 + 310 * facing : 4 + (i % 3);
    }
    raw[i] = Clamp(ma * 4096 * 9 / 5 / 1000);
  }
  // 15 bus current, mA = 5*R/(4096*0.5)*1000; 16 bus voltage, V.
  raw[15] = Clamp((180 + 40 * Sine(spin * 2)) * 4096 * 0.5 / 5 / 1000);
  raw[16] = CountOfVolts(3.95 + 0.12 * s);
  // 17..44 temperatures, degrees Celsius, warming up slowly in the sun.
  for (int i = 17; i <= 44; ++i) {
    const double base = -12 + (i - 17) * 1.3;
    const double t = base + 9 * s + 1.5 * Sine(spin + i * 11.0) * (i <= 22 ? 1 : 0.2);
    raw[i] = CountOfTemperature(i - 17, t);
  }
  // 45, 46 pressures, kPa.
  raw[45] = Clamp((101.2 - 0.4 * s) * 4096 / 20689.66);
  raw[46] = Clamp((98.7 - 0.3 * s) * 4096 / 206.9);
  raw[47] = 0;
  // 48 magnetometer reference, 49..51 fields Y, X, Z in microtesla.
  const double reference = 2.5;
  raw[48] = CountOfVolts(reference);
  raw[49] = CountOfVolts(reference + 0.24 * Sine(spin));
  raw[50] = CountOfVolts(reference + 0.24 * Sine(spin + 90));
  raw[51] = CountOfVolts(reference - 0.18 + 0.05 * s);
  // 52..54 gyros, radians per second, a slow spin about Z.
  raw[52] = CountOfVolts(2.4824 + 0.004 * Sine(spin * 3));
  raw[53] = CountOfVolts(2.4913 - 0.003);
  raw[54] = CountOfVolts(2.4752 + 0.401 * 1.1199 / 10);
  raw[55] = 0;
  // 56..79 sun sensor outputs, V.
  for (int i = 56; i < 80; ++i) {
    const double facing = Sine(spin + (i - 56) * 15.0);
    raw[i] = sunlit && facing > 0 ? CountOfVolts(0.08 + 2.9 * facing) : CountOfVolts(0.02);
  }

  return raw;
}

// The status bytes and the satellite clock of telemetry frame k of n.
TelemetryExtras TelemetryStatus(int k, int n, std::uint32_t satelliteTime, bool sunlit) {
  const double s = static_cast<double>(k) / (n - 1);
  TelemetryExtras extras;
  // 80, 81 shunts; 82 ADC, 83 CAM1/CAM2, 84 CAM3. Upper bits carry other
  // status the program does not show.
  extras.Status = {static_cast<std::uint8_t>(sunlit && s > 0.5 ? 0x01 : 0x00), 0x02, 0x81,
                   static_cast<std::uint8_t>(k % 12 < 3 ? 0x01 : 0xFE), 0x00};
  extras.SatelliteTime = satelliteTime;
  return extras;
}

// Telemetry frame k of n of ZU1VOD-1 to CQ.
void AppendTelemetry(KissLogWriter& log, int k, int n, std::uint32_t satelliteTime, bool sunlit) {
  log.Telemetry(TelemetryCounts(k, n, sunlit), TelemetryStatus(k, n, satelliteTime, sunlit));
}

ByteString Pass() {
  KissLogWriter log;
  const int n = 36;
  long long ms = (10 * 3600 + 21 * 60 + 33) * 1000LL + 120;  // 10:21:33.120
  std::uint32_t satelliteTime = 12582715;                    // tenths of a second
  for (int k = 0; k < n; ++k) {
    const int elevation = 50 + (k * (n - 1 - k) * 780) / ((n - 1) * (n - 1) / 4);
    const long long doppler = 10150 - (20300LL * k) / (n - 1);
    log.TimeStampText(TimeStampText(ms, "2014-09-08", 437505000 + doppler, doppler, elevation));
    AppendTelemetry(log, k, n, satelliteTime, k < 30);
    if (k == 4) log.Ax25(Station("APRS", "ZS6KTS", 9, ">heard DAVEZO at 10:22"));
    if (k == 11) log.Ax25(Station("CQ", "ZS1JEN", 0, "QSL DAVEZO pass 2014-09-08, 73"));
    if (k == 20) {
      // A frame of another satellite, as long as a telemetry frame.
      log.Ax25(Station("CQ", "ZR1SAT", 2, std::string(169, '\x5A')));
    }
    if (k == 27) log.Ax25(Station("BEACON", "ZS6KTS", 9, "=3356.15S/01828.40E-"));
    ms += 10000 + (k * 37) % 90;
    satelliteTime += 100;
  }
  return log.Bytes();
}

// The next pass, recorded by station software that writes no time-stamp
// frame at first and then an 8-byte binary time stamp.
ByteString Extra() {
  KissLogWriter log;
  const int n = 5;
  std::uint32_t satelliteTime = 12640715;
  for (int k = 0; k < n; ++k) {
    // 2014-09-08 12:01:07.250 UTC as milliseconds since 1970.
    if (k == 2) log.BinaryTimeStamp(1410177667250ULL);
    AppendTelemetry(log, k, n, satelliteTime, true);
    satelliteTime += 100;
  }
  return log.Bytes();
}

// A pass of the next day as the stations of the SatNOGS network heard it:
// every frame once per station that heard it (so most of them two or three
// times, a few seconds apart), the stations' uploads one after the other,
// a frame of another satellite and one line that an upload cut short.
struct HeardFrame {
  long long Milliseconds;  // since 1970-01-01 UTC, whole seconds
  const char* Observer;
  ByteString Bytes;  // the AX.25 frame, no KISS command byte
  bool CutShort = false;
};

ByteString Ax25Bytes(const Ax25Frame& frame) {
  const ByteString content = KissLogWriter::Ax25Content(frame);
  return ByteString(content.begin() + 1, content.end());
}

std::vector<HeardFrame> HeardFrames() {
  const int n = 8;
  const long long start = 1410256032000LL;  // 2014-09-09 09:47:12 UTC
  std::vector<ByteString> frames;
  std::uint32_t satelliteTime = 13441415;
  for (int k = 0; k < n; ++k) {
    Ax25Frame frame;
    frame.Info = KissLogWriter::TelemetryPayload(
        TelemetryCounts(k + 3, n + 6, true), TelemetryStatus(k + 3, n + 6, satelliteTime, true));
    frames.push_back(Ax25Bytes(frame));
    satelliteTime += 100;
  }
  struct Listener {
    const char* Observer;
    int First, Last;  // frames heard
    long long Delay;  // seconds after the first station
  };
  const Listener stations[] = {
      {"ZS6KTS-KG33xx", 0, 7, 0}, {"DK3WN-JN49", 2, 6, 3}, {"ZS1JEN-JF96", 5, 7, 1}};
  std::vector<HeardFrame> heard;
  for (const Listener& station : stations) {
    for (int k = station.First; k <= station.Last; ++k) {
      heard.push_back({start + (10 * k + station.Delay) * 1000, station.Observer, frames[k]});
      if (station.Delay == 3 && k == 4) {
        Ax25Frame other = Station("CQ", "ZR1SAT", 2, std::string(169, '\x5A'));
        heard.push_back({start + (10 * k + 5) * 1000, station.Observer, Ax25Bytes(other)});
      }
    }
  }
  heard.push_back({start + 75 * 1000, "DK3WN-JN49", frames[7], true});
  return heard;
}

std::string HexText(const ByteString& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// "YYYY-MM-DD HH:MM:SS" of a time.
std::string TableTime(long long ms) {
  return orvilex::FormatUtcMilliseconds(static_cast<std::uint64_t>(ms)).substr(0, 19);
}

// The frames table, CR LF line ends as the download gives them.
ByteString SatnogsTable() {
  std::string text;
  for (const HeardFrame& h : HeardFrames()) {
    std::string hex = HexText(h.Bytes);
    if (h.CutShort) hex.resize(hex.size() / 2 + 2);  // an odd number of digits
    text += TableTime(h.Milliseconds) + "|" + hex + "\r\n";
  }
  return ByteString(text.begin(), text.end());
}

// The same frames as a page of the telemetry API.
ByteString SatnogsPage() {
  const std::vector<HeardFrame> heard = HeardFrames();
  std::string text = "{\"count\": " + std::to_string(heard.size()) +
                     ", \"next\": null, \"previous\": null, \"results\": [";
  for (std::size_t i = 0; i < heard.size(); ++i) {
    const HeardFrame& h = heard[i];
    std::string time = TableTime(h.Milliseconds);
    time[10] = 'T';
    std::string hex = HexText(h.Bytes);
    if (h.CutShort) hex.resize(hex.size() / 2 + 2);  // an odd number of digits
    text += std::string(i == 0 ? "" : ",") + "\n  {\"sat_id\": \"DAVE-2014-034\", " +
            "\"norad_cat_id\": 40000, \"transmitter\": \"UHF 437.505\", " +
            "\"app_source\": \"network\", \"decoded\": \"\", \"frame\": \"" + hex +
            "\", \"observer\": \"" + h.Observer + "\", \"timestamp\": \"" + time + "Z\"}";
  }
  text += "\n]}\n";
  return ByteString(text.begin(), text.end());
}

}  // namespace

int main(int argc, char** argv) {
  std::string kind = "pass";
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--extra" || arg == "--satnogs" || arg == "--satnogs-json") {
      kind = arg.substr(2);
    } else if (arg == "--help" || arg == "-h") {
      std::puts("Usage: orvilex-make-sample [--extra | --satnogs | --satnogs-json] [OUT]");
      return 0;
    } else {
      path = arg;
    }
  }
  if (path.empty()) {
    path = kind == "extra"          ? "davezo_extra.kss"
           : kind == "satnogs"      ? "davezo_satnogs.csv"
           : kind == "satnogs-json" ? "davezo_satnogs.json"
                                    : "davezo_pass.kss";
  }
  const ByteString log = kind == "extra"          ? Extra()
                         : kind == "satnogs"      ? SatnogsTable()
                         : kind == "satnogs-json" ? SatnogsPage()
                                                  : Pass();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    return 1;
  }
  const bool ok = std::fwrite(log.data(), 1, log.size(), f) == log.size();
  if (std::fclose(f) != 0 || !ok) {
    std::fprintf(stderr, "%s could not be written\n", path.c_str());
    return 1;
  }
  std::printf("%s has been written (%zu bytes)\n", path.c_str(), log.size());
  return 0;
}
