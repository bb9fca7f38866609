// Writes the seed corpus of the fuzz targets from the test fixtures' KISS log
// writer: make_seed_corpus DIR  (DIR/<target>/<seed>). The seeds are small
// and committed under fuzz/corpus/; run this again when the fixtures change.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/kiss_log_writer.h"

namespace {

using orvilex::testing::Ax25Frame;
using orvilex::testing::ByteString;
using orvilex::testing::KissLogWriter;
using orvilex::testing::TelemetryExtras;

// Set by WriteSeed on a failed write and never cleared, so one bad seed doesn't stop the others,
// yet main still ends with status 1.
bool failed = false;

// Creates just the last component of dir, so the parent must exist already. The result of mkdir is
// ignored because the directory is normally there on a second run; if it can't be made, the fopen
// below fails and reports it.
void WriteSeed(const std::string& dir, const std::string& name, const void* data,
               std::size_t size) {
  ::mkdir(dir.c_str(), 0755);
  const std::string path = dir + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // An empty seed skips fwrite and still leaves a file of length 0. The fclose result counts too,
  // as buffered bytes may reach the disk only then.
  if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
    std::perror(path.c_str());
    failed = true;
  }
}

void WriteSeed(const std::string& dir, const std::string& name, const ByteString& bytes) {
  WriteSeed(dir, name, bytes.data(), bytes.size());
}

void WriteSeed(const std::string& dir, const std::string& name, const std::string& text) {
  WriteSeed(dir, name, text.data(), text.size());
}

// Gives 80 counts that wrap within 0..4095: Counts(100, 37) runs from 100 to 3023 without
// wrapping, while Counts(4095, 1) gives 4095, 0, 1 and so on up to 78.
std::vector<std::uint16_t> Counts(std::uint16_t first, std::uint16_t step) {
  std::vector<std::uint16_t> raw(80);
  for (int i = 0; i < 80; ++i) raw[i] = static_cast<std::uint16_t>((first + step * i) % 4096);
  return raw;
}

void KissSeeds(const std::string& dir) {
  TelemetryExtras extras;
  extras.Status = {1, 0, 0xFF, 0xFE, 1};
  extras.SatelliteTime = 7540;

  KissLogWriter pass;
  pass.TimeStampText("2014-09-08 10:21:33.120 UTC;145.825;12;-3.5")
      .Telemetry(Counts(100, 37), extras)
      .TimeStampText("2014-09-08 10:21:43.120 UTC;145.826;13;-3.4")
      .Telemetry(Counts(4095, 1), extras)
      .TelemetryFrom("ZS6ABC", 0, Counts(7, 11));
  WriteSeed(dir, "pass.kss", pass.Bytes());

  KissLogWriter binary;
  // These milliseconds are 2014-09-08 10:21:33.120 UTC, the first time in pass.kss, here in binary
  // form. The second stamp holds no time, and the last counts run from 4016 to exactly 4095.
  binary.BinaryTimeStamp(1410171693120ull)
      .Telemetry(Counts(0, 0))
      .TimeStampText("no time here")
      .Telemetry(Counts(4096 - 80, 1));
  WriteSeed(dir, "binary_stamp.kss", binary.Bytes());

  // Counts whose bytes are FEND and FESC, so the frame is full of escapes.
  std::vector<std::uint16_t> escapes(80);
  // The low bytes alternate between 0xDB (FESC) and 0xC0 (FEND), while both values, 3035 and 3264,
  // stay below 4096.
  for (int i = 0; i < 80; ++i) escapes[i] = (i % 2) ? 0x0CC0 : 0x0BDB;
  KissLogWriter escaped;
  escaped.TimeStampText("2014-09-08 11:00:00.000 UTC;1;2;3").Telemetry(escapes);
  WriteSeed(dir, "escapes.kss", escaped.Bytes());

  KissLogWriter shared;
  // Two stray bytes come before the first time stamp, and the second telemetry frame follows the
  // first with no stamp of its own.
  shared.ShareFends(true)
      .Raw({0x11, 0x22})
      .TimeStampText("2014-09-08 12:00:00.000 UTC;0;0;0")
      .Telemetry(Counts(5, 5))
      .Telemetry(Counts(6, 6));
  WriteSeed(dir, "shared_fends.kss", shared.Bytes());

  // A frame cut off by the end of the file, after a short frame of the satellite.
  Ax25Frame shortFrame;
  shortFrame.Info = ByteString(20, 0x41);
  KissLogWriter cut;
  // The same content is used twice, first as a complete frame and then left open. The two FENDs
  // between them enclose nothing, which makes an empty frame.
  cut.Ax25(shortFrame).Fend().Fend().OpenFrame(KissLogWriter::Ax25Content(shortFrame));
  WriteSeed(dir, "short_and_cut.kss", cut.Bytes());

  // FESC before ordinary bytes, unescaped TFEND / TFESC, a FESC at the end.
  KissLogWriter bad;
  // After the 0x00 command byte come FESC 0x41, then a bare TFEND and TFESC, then FESC FESC TFEND.
  // The well-formed telemetry frame after them shows whether a reader recovers.
  bad.Fend()
      .Raw({0x00, 0xDB, 0x41, 0xDC, 0xDD, 0xDB, 0xDB, 0xDC})
      .Fend()
      .Telemetry(Counts(1, 2))
      .Raw({0xDB});
  WriteSeed(dir, "bad_escapes.kss", bad.Bytes());

  // A frame longer than the frame buffer.
  Ax25Frame longFrame;
  longFrame.Info = KissLogWriter::TelemetryPayload(Counts(9, 3));
  // Keeps the start of a real telemetry payload and pads it with 0x5A, so that the frame differs
  // from a normal one in its length rather than its beginning.
  longFrame.Info.resize(700, 0x5A);
  KissLogWriter longLog;
  longLog.Ax25(longFrame);
  WriteSeed(dir, "long_frame.kss", longLog.Bytes());
}

void SettingsSeeds(const std::string& dir) {
  WriteSeed(dir, "example.ini",
            std::string("# screenshots\r\nIMAGE_PATH = D:/pictures/\r\nSCREENSHOT = yes\r\n"));
  // The path has no final '/'; settings_fuzz allows for that by also searching the text for the
  // directory without its last character.
  WriteSeed(dir, "hidden.ini", std::string("SCREENSHOT=NO\nimage_path=/srv/img\n"));
  WriteSeed(dir, "comments.ini",
            std::string("  # not a comment\n#IMAGE_PATH=/x/\nSCREENSHOT=\nIMAGE_PATH=\n"));
  // Repeats a key with different spacing and a trailing blank, then adds an unknown key and a line
  // with neither key nor value.
  WriteSeed(dir, "override.ini", std::string("IMAGE_PATH=/a/\nIMAGE_PATH = /b/c \nother=1\n=\n"));
}

// Bytes of records: 8 bytes per value, 86 values per record, after one
// byte that chooses the decimal separator.
ByteString RecordBytes(char separatorChoice, const std::vector<std::vector<double>>& records) {
  ByteString out;
  out.push_back(static_cast<std::uint8_t>(separatorChoice));
  for (const auto& record : records) {
    // Short records are filled up with 0.0 and longer ones cut, so a record always takes 688 bytes
    // and a seed with one record 689.
    for (int f = 0; f < 86; ++f) {
      const double v = f < static_cast<int>(record.size()) ? record[f] : 0.0;
      std::uint8_t bytes[8];
      // Copies the double as it lies in memory, so the seed bytes follow the byte order of the
      // machine that runs this.
      std::memcpy(bytes, &v, 8);
      out.insert(out.end(), bytes, bytes + 8);
    }
  }
  return out;
}

void RecordSeeds(const std::string& dir) {
  std::vector<double> typical(86);
  // Every value has a 5 as its third decimal, such as -20.005 and -18.755, which puts it next to a
  // rounding boundary at two decimals.
  for (int f = 0; f < 86; ++f) typical[f] = f * 1.25 - 20.005;
  for (int f = 80; f <= 84; ++f) typical[f] = f % 2;
  typical[85] = 754.0;
  std::vector<double> edges = {
      0.0,  -0.0,   0.005,   -0.004999,         0.125, 2.675, 1e13, -1e13, 1e300,
      -2.5, 4095.0, 65535.0, 5.0 / 9.0 * 1000.0};
  // Has to come before the next line, as the list above holds only 13 values and index 85 doesn't
  // exist until now.
  edges.resize(86, 1.0);
  edges[85] = 2147483647.0;
  std::vector<double> extremes(86, 0.0);
  extremes[0] = __builtin_nan("");
  extremes[1] = __builtin_inf();
  extremes[2] = -__builtin_inf();
  // The smallest positive double, a subnormal.
  extremes[3] = 4.9e-324;
  extremes[80] = 2.0;
  extremes[85] = -1.5;
  WriteSeed(dir, "typical", RecordBytes('.', {typical}));
  WriteSeed(dir, "comma_two_records", RecordBytes(',', {typical, edges}));
  WriteSeed(dir, "extremes", RecordBytes('.', {extremes}));
  // Lacks even the separator byte, which RecordBytes would write for an empty list of records.
  WriteSeed(dir, "empty", std::string());
}

// Fault byte, old-file and name byte, repeats, the piece at which it fails,
// then the piece.
void WriterSeeds(const std::string& dir) {
  const std::string line = "1.00;2.00;\r\n";
  const char* names[] = {"none", "progress_stops", "produce_gives_up", "out_of_memory", "directory",
                         "link", "input"};
  // The fault number is also the index into names, so both must keep the same order and length.
  for (int fault = 0; fault < 7; ++fault) {
    std::string seed;
    seed.push_back(static_cast<char>(fault));
    seed.push_back(static_cast<char>(fault % 2 ? 3 : 1));
    seed.push_back(static_cast<char>(5));
    seed.push_back(static_cast<char>(2));
    WriteSeed(dir, names[fault], seed + line);
  }
  // Large enough for several blocks: the progress callback is asked.
  std::string big = {1, 1, static_cast<char>(250), static_cast<char>(200)};
  // A piece of 8000 bytes repeated 250 times comes to 2,000,000 bytes, from a seed of only 8004.
  big += std::string(8000, 'x');
  WriteSeed(dir, "progress_stops_late", big);
}

// Frames as the SatNOGS database stores them: AX.25 bytes without the KISS
// command byte, in hex.
std::string FrameHex(const Ax25Frame& frame, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  const ByteString content = KissLogWriter::Ax25Content(frame);
  std::string hex;
  // Starts at 1 to leave out the command byte; each further byte gives two digits, high half
  // first.
  for (std::size_t i = 1; i < content.size(); ++i) {
    hex += digits[content[i] >> 4];
    hex += digits[content[i] & 15];
  }
  return hex;
}

void SatnogsSeeds(const std::string& dir) {
  Ax25Frame telemetry;
  telemetry.Info = KissLogWriter::TelemetryPayload(Counts(100, 37));
  Ax25Frame other = telemetry;
  other.Source = "ZR1SAT";
  // One frame is in upper case and the other in lower case, so both kinds of digit are read.
  const std::string a = FrameHex(telemetry, true);
  const std::string b = FrameHex(other, false);
  WriteSeed(dir, "table.csv",
            "2014-09-08 10:21:43|" + a + "\r\n2014-09-08 10:21:33|" + b + "\r\n\r\n" +
                "2014-09-08 10:21:46|" + a +
                "\r\n2014-02-30 10:21:47|AB\r\n2014-09-08 10:21:48|ABC\n" +
                "2014-09-08 10:21:49|\n");
  // The offsets give 10:21:33 and 10:21:36 UTC. The second entry has its keys in reverse order,
  // and a number and a nested array stand among the objects.
  WriteSeed(dir, "page.json",
            "[{\"timestamp\": \"2014-09-08T12:21:33.123456+02:00\", \"frame\": \"" + a +
                "\"}, {\"frame\": \"" + b +
                "\", \"timestamp\": \"2014-09-08T04:51:36-05:30\"}, 7, "
                "[{\"timestamp\": 1}], {\"timestamp\": \"2014-09-08T10:21:33Z\", \"frame\": \"" +
                a + "\", \"observer\": \"N0CALL\\u00b5\"}]");
  // Here the entries sit inside an object under "results", the time names no zone, and "decoded"
  // nests values of several JSON types.
  WriteSeed(dir, "results.json",
            "{\"count\": 2, \"next\": null, \"results\": [{\"timestamp\": \"2014-09-08T10:31:34\", "
            "\"frame\": \"" +
                a + "\", \"decoded\": {\"x\": [1.5e3, true, false, null]}}]}");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seed_corpus DIR\n");
    return 2;
  }
  const std::string root = argv[1];
  ::mkdir(root.c_str(), 0755);
  // The root must have been created by now, since WriteSeed makes only the target's own directory.
  KissSeeds(root + "/kiss_decoder_fuzz");
  SettingsSeeds(root + "/settings_fuzz");
  RecordSeeds(root + "/csv_table_fuzz");
  RecordSeeds(root + "/telemetry_listing_fuzz");
  KissSeeds(root + "/file_reader_fuzz");
  WriterSeeds(root + "/file_writer_fuzz");
  SatnogsSeeds(root + "/satnogs_export_fuzz");
  return failed ? 1 : 0;
}
