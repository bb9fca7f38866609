// orvilex-cli: the window's decoding and exports for scripts and archives.
//
//   orvilex-cli csv [-o OUT] FILE...
//   orvilex-cli tlm [--record N] [-o OUT] FILE...
//   orvilex-cli raw FILE...
//   orvilex-cli table [-o OUT] FILE...
//   orvilex-cli influx [--measurement NAME] [--database NAME] [-o OUT] FILE...
//   orvilex-cli listen [--record FILE] [--frames N] HOST:PORT
//
// Exit status: 0 success, 1 a file could not be read or written, 2 usage error.

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "decoding/field_catalogue.h"
#include "decoding/input_decoder.h"
#include "decoding/load_decoder.h"
#include "decoding/load_order.h"
#include "decoding/parallel_decoder.h"
#include "decoding/value_text.h"
#include "export/csv_record_sink.h"
#include "export/csv_table.h"
#include "export/data_table_record_sink.h"
#include "export/file_writer.h"
#include "export/line_protocol_record_sink.h"
#include "export/output_naming.h"
#include "export/raw_log_sink.h"
#include "export/record_picker.h"
#include "export/telemetry_listing.h"
#include "live/kiss_recorder.h"
#include "live/listen_address.h"
#include "live/listen_status.h"
#include "live/live_stream_decoder.h"
#include "live/tcp_listen_loop.h"
#include "util/paths.h"
#include "version.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFile = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage: orvilex-cli csv [-o OUT] FILE...\n"
    "       orvilex-cli tlm [--record N] [-o OUT] FILE...\n"
    "       orvilex-cli raw FILE...\n"
    "       orvilex-cli table [-o OUT] FILE...\n"
    "       orvilex-cli influx [--measurement NAME] [--database NAME] [-o OUT] FILE...\n"
    "       orvilex-cli listen [--record FILE] [--frames N] HOST:PORT\n"
    "       orvilex-cli --help | --version\n"
    "\n"
    "Decodes DAVEZO KISS logs (frames of ZU1VOD) as the Orvilex window does.\n"
    "Files are decoded in alphabetical order without regard to case, into one\n"
    "sequence of records. SatNOGS frame exports (frames tables and telemetry\n"
    "API pages in JSON) are read as well, told apart by content; for each one\n"
    "the counts of records, duplicates left out and entries skipped go to\n"
    "standard error.\n"
    "\n"
    "  csv            all records as a semicolon table (OUT defaults to the last\n"
    "                 file's directory and name up to its first \".\", with .csv)\n"
    "  tlm            record N (default 1) as a fixed-width listing (.tlm)\n"
    "  raw            the raw frame log on standard output\n"
    "  table          all records as a data table for analysis tools (.data.csv):\n"
    "                 RFC 4180 CSV in UTF-8, a header line, then per record its\n"
    "                 number, reception time (ISO 8601 UTC, empty when the\n"
    "                 time-stamp text names none), time-stamp text, the three\n"
    "                 time-stamp numbers and the 86 values in full precision;\n"
    "                 a value that is not a finite number is an empty cell\n"
    "  influx         the records as InfluxDB line protocol (.lp), for\n"
    "                 influx -import or the HTTP write API with precision ns:\n"
    "                 one point per record, tag source = the log's file name,\n"
    "                 one float field per value (key from its caption), time in\n"
    "                 nanoseconds (records of one log that share a reception\n"
    "                 time get 1 ns, 2 ns, ... added, so none replaces another);\n"
    "                 records without a reception time are left out and counted\n"
    "                 on standard error; a value that is not a finite number is\n"
    "                 left out of its point\n"
    "  listen         connects to the KISS TCP server of a station's modem or\n"
    "                 decoder (Dire Wolf, gr-satellites; usually port 8001),\n"
    "                 prints the raw-log line of each telemetry record as it\n"
    "                 arrives and records every frame received to FILE\n"
    "                 (appended; default davezo_YYYYMMDD_HHMMSS.kss, UTC, in the\n"
    "                 current directory). A lost or refused connection is tried\n"
    "                 again after 1, 2, 4 ... 30 s. Ends after N records, or on\n"
    "                 SIGINT / SIGTERM, with the recording complete.\n"
    "  -o OUT         write to OUT; \"-\" is standard output\n"
    "  --record N     the record to list, 1 to the number of records\n"
    "  --record FILE  (listen) the recording file\n"
    "  --frames N     (listen) stop after N telemetry records\n"
    "  --measurement NAME  (influx) the measurement of the points (default davezo)\n"
    "  --database NAME     (influx) name the database in the file\n"
    "                 (# CONTEXT-DATABASE), as influx -import needs it\n"
    "\n"
    "csv and tlm take the decimal separator from the locale (LC_ALL /\n"
    "LC_NUMERIC); table and influx always write \".\".\n"
    "Exit status: 0 success, 1 a file could not be read or written,\n"
    "2 a usage error, a record number outside the records or a malformed\n"
    "HOST:PORT.\n";

enum class Command { Csv, Tlm, Raw, Table, Influx, Listen };

// What the command line asks for.
struct Options {
  Command Which = Command::Csv;
  std::optional<std::string> Output;  // none: the default name next to the last input
  long RecordNumber = 1;
  std::vector<std::string> Files;        // listen: the one HOST:PORT
  std::optional<std::string> Recording;  // listen: none, the default name
  long Frames = 0;                       // listen: records to stop after; 0 no limit
  std::string Measurement = orvilex::kDefaultMeasurement;  // influx
  std::string Database;  // influx: empty, none named in the line protocol
};

// The outcome of parsing: run the command, or exit at once with a status.
struct ParsedCommandLine {
  bool Run = false;
  int ExitStatus = kExitOk;
  Options Values;
};

ParsedCommandLine Exit(int status) {
  ParsedCommandLine parsed;
  parsed.ExitStatus = status;
  return parsed;
}

ParsedCommandLine UsageError(const std::string& message) {
  std::fprintf(stderr, "orvilex-cli: %s\n%s", message.c_str(), kUsage);
  return Exit(kExitUsage);
}

ParsedCommandLine ShowHelp() {
  std::fputs(kUsage, stdout);
  return Exit(kExitOk);
}

bool ParseRecordNumber(const char* text, long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || errno != 0) return false;
  *out = value;
  return true;
}

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
  if (argc < 2) return UsageError("no command given");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") return ShowHelp();
  if (command == "--version") {
    std::printf("orvilex-cli %s\n", ORVILEX_VERSION);
    return Exit(kExitOk);
  }
  ParsedCommandLine parsed;
  Options& options = parsed.Values;
  if (command == "csv") {
    options.Which = Command::Csv;
  } else if (command == "tlm") {
    options.Which = Command::Tlm;
  } else if (command == "raw") {
    options.Which = Command::Raw;
  } else if (command == "table") {
    options.Which = Command::Table;
  } else if (command == "influx") {
    options.Which = Command::Influx;
  } else if (command == "listen") {
    options.Which = Command::Listen;
  } else {
    return UsageError("unknown command \"" + command + "\"");
  }

  bool optionsEnded = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "-o" || arg == "--output") &&
               options.Which != Command::Raw && options.Which != Command::Listen) {
      if (i + 1 >= argc) return UsageError(arg + " needs a file name");
      options.Output = argv[++i];
    } else if (!optionsEnded && arg == "--record" && options.Which == Command::Tlm) {
      if (i + 1 >= argc || !ParseRecordNumber(argv[i + 1], &options.RecordNumber)) {
        return UsageError("--record needs a whole number");
      }
      ++i;
    } else if (!optionsEnded && arg == "--record" && options.Which == Command::Listen) {
      if (i + 1 >= argc) return UsageError("--record needs a file name");
      options.Recording = argv[++i];
    } else if (!optionsEnded && arg == "--frames" && options.Which == Command::Listen) {
      if (i + 1 >= argc || !ParseRecordNumber(argv[i + 1], &options.Frames) || options.Frames < 1) {
        return UsageError("--frames needs a whole number of at least 1");
      }
      ++i;
    } else if (!optionsEnded && arg == "--measurement" && options.Which == Command::Influx) {
      if (i + 1 >= argc) return UsageError("--measurement needs a name");
      options.Measurement = argv[++i];
      const std::string problem = orvilex::MeasurementProblem(options.Measurement);
      if (!problem.empty()) return UsageError("--measurement: " + problem);
    } else if (!optionsEnded && arg == "--database" && options.Which == Command::Influx) {
      if (i + 1 >= argc) return UsageError("--database needs a name");
      options.Database = argv[++i];
      const std::string problem = orvilex::DatabaseProblem(options.Database);
      if (!problem.empty()) return UsageError("--database: " + problem);
    } else if (!optionsEnded && arg == "--help") {
      return ShowHelp();
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-' && arg != "-") {
      return UsageError("unknown option \"" + arg + "\"");
    } else {
      options.Files.push_back(arg);
    }
  }
  if (options.Which == Command::Listen) {
    if (options.Files.size() != 1) return UsageError("listen needs one HOST:PORT");
    if (!orvilex::ParseListenAddress(options.Files[0])) {
      return UsageError("malformed HOST:PORT \"" + options.Files[0] + "\"");
    }
  }
  if (options.Files.empty()) return UsageError("no log file given");
  parsed.Run = true;
  return parsed;
}

// "-" and /dev/stdout both mean standard output.
bool IsStandardOutput(const std::string& path) { return path == "-" || path == "/dev/stdout"; }

// The files of the load, by identity, so that no export is written over one
// of them whatever name reaches it.
std::vector<orvilex::FileIdentity> InputIdentities(const Options& options) {
  std::vector<orvilex::FileIdentity> inputs;
  for (const std::string& file : options.Files) {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) inputs.push_back(orvilex::IdentityOfStat(info));
  }
  return inputs;
}

// Writes the bytes made by produce to path ("-" is standard output). A path
// the user named (-o) may be a device; the inputs are never written over.
// produce may throw orvilex::AbandonWrite to give up and keep an old file.
bool WriteOutput(const std::string& path, const Options& options,
                 const std::function<void(orvilex::ByteSink&)>& produce) {
  if (IsStandardOutput(path)) {
    orvilex::StreamSink sink(stdout);
    try {
      produce(sink);
    } catch (const orvilex::AbandonWrite&) {
      sink.Flush();
      return false;
    }
    if (!sink.Flush()) {
      std::fprintf(stderr, "orvilex-cli: standard output could not be written: %s\n",
                   std::strerror(sink.ErrorNumber()));
      return false;
    }
    return true;
  }
  orvilex::WriteOptions writeOptions;
  writeOptions.ExplicitlyNamed = options.Output.has_value();
  writeOptions.Inputs = InputIdentities(options);
  const orvilex::Status written = orvilex::WriteFileAtomically(path, produce, writeOptions);
  if (written.Error == orvilex::kIsAnInputFile) {
    std::fprintf(stderr, "orvilex-cli: %s is an input file; nothing was written\n", path.c_str());
    return false;
  }
  if (written.Error == orvilex::kWriteAbandoned) return false;  // the reason is told already
  if (!written.Ok()) {
    std::fprintf(stderr, "orvilex-cli: %s could not be written: %s\n", path.c_str(),
                 written.Error.c_str());
    return false;
  }
  std::printf("%s has been written\n", path.c_str());
  return true;
}

// What decoding the inputs gave.
struct DecodedInputs {
  int Status = kExitOk;      // kExitFile when an input could not be read
  bool NothingRead = false;  // no input could be read at all
  bool OutOfMemory = false;  // the load stopped for want of memory
};

// Decodes the inputs in the load order into decoder's sink; names each one
// that could not be read, and each one without telemetry records, on stderr.
// beforeInput, when given, hears of each input before its records.
DecodedInputs DecodeInputs(orvilex::KissDecoder& decoder, const std::vector<std::string>& files,
                           const std::function<void(const std::string& path)>& beforeInput = {}) {
  DecodedInputs decoded;
  orvilex::LoadCallbacks callbacks;
  if (beforeInput) {
    callbacks.BeforeInput = [&beforeInput](const std::string& path) {
      beforeInput(path);
      return true;
    };
  }
  callbacks.AfterInput = [&decoded](const orvilex::InputReport& report) {
    if (!report.Result.Error.empty()) {
      std::fprintf(stderr, "orvilex-cli: %s: %s\n", report.Path.c_str(),
                   report.Result.Error.c_str());
      decoded.Status = kExitFile;
    } else if (report.Result.Kind != orvilex::InputKind::KissLog) {
      // A SatNOGS export: records (also none), copies left out, entries skipped.
      std::fprintf(stderr, "orvilex-cli: %s: %s\n", report.Path.c_str(),
                   orvilex::ExportCountsText(report.Result).c_str());
    } else if (report.Result.Records == 0) {
      std::fprintf(stderr, "orvilex-cli: no telemetry records in %s\n", report.Path.c_str());
    }
    return true;
  };
  decoder.SetThreads(orvilex::DecodingThreads());
  const orvilex::LoadSummary summary = orvilex::DecodeLoad(decoder, files, callbacks);
  decoded.NothingRead = summary.InputsRead == 0;
  decoded.OutOfMemory = summary.OutOfMemory;
  return decoded;
}

// Gives up a file export whose records are not all there, or whose inputs
// could none be read (an earlier export of them is worth more than an
// empty one), and says why.
void AbandonUnlessRead(const DecodedInputs& decoded) {
  if (decoded.OutOfMemory) {
    std::fputs("orvilex-cli: out of memory; nothing was written\n", stderr);
    throw orvilex::AbandonWrite{};
  }
  if (decoded.NothingRead) {
    std::fputs("orvilex-cli: no input could be read; nothing was written\n", stderr);
    throw orvilex::AbandonWrite{};
  }
}

// The output: the one named, or the default name next to the last input of
// the load order.
std::string OutputPath(const Options& options, const char* extension) {
  if (options.Output) return *options.Output;
  std::vector<std::string> files = options.Files;
  orvilex::SortLogPaths(files);
  return orvilex::ExportPathBesideInputs(files.back(), extension, files);
}

// Every command decodes record by record into a writer, so that a log of any
// size needs no more memory than a few records.

int RunRaw(const Options& options, int& decodeStatus) {
  const bool written = WriteOutput("-", options, [&](orvilex::ByteSink& sink) {
    orvilex::RawLogSink lines(sink);
    orvilex::KissDecoder decoder(lines);
    const DecodedInputs decoded = DecodeInputs(decoder, options.Files);
    decodeStatus = decoded.Status;
    if (decoded.OutOfMemory) {
      std::fputs("orvilex-cli: out of memory; the raw log is not complete\n", stderr);
      throw orvilex::AbandonWrite{};
    }
  });
  return written ? kExitOk : kExitFile;
}

int RunCsv(const Options& options, char separator, int& decodeStatus) {
  const orvilex::FieldTexts captions = orvilex::CatalogueCaptions();
  const std::string path = OutputPath(options, ".csv");
  const bool toFile = !IsStandardOutput(path);
  const bool written = WriteOutput(path, options, [&](orvilex::ByteSink& sink) {
    orvilex::WriteCsvHeader(sink, captions);
    orvilex::CsvRecordSink lines(sink, separator);
    orvilex::KissDecoder decoder(lines);
    const DecodedInputs decoded = DecodeInputs(decoder, options.Files);
    decodeStatus = decoded.Status;
    if (toFile || decoded.OutOfMemory) AbandonUnlessRead(decoded);
  });
  return written ? kExitOk : kExitFile;
}

int RunTable(const Options& options, int& decodeStatus) {
  const orvilex::FieldTexts captions = orvilex::CatalogueCaptions();
  const orvilex::FieldTexts units = orvilex::CatalogueUnits();
  const std::string path = OutputPath(options, ".data.csv");
  const bool toFile = !IsStandardOutput(path);
  const bool written = WriteOutput(path, options, [&](orvilex::ByteSink& sink) {
    orvilex::DataTableRecordSink lines(sink, captions, units);
    orvilex::KissDecoder decoder(lines);
    const DecodedInputs decoded = DecodeInputs(decoder, options.Files);
    decodeStatus = decoded.Status;
    if (toFile || decoded.OutOfMemory) AbandonUnlessRead(decoded);
    lines.Finish();
  });
  return written ? kExitOk : kExitFile;
}

// "1 record ... was" or "N records ... were".
void ReportLeftOut(std::uint64_t count, const char* why) {
  if (count == 0) return;
  std::fprintf(stderr, "orvilex-cli: %llu record%s %s %s left out\n",
               static_cast<unsigned long long>(count), count == 1 ? "" : "s", why,
               count == 1 ? "was" : "were");
}

int RunInflux(const Options& options, int& decodeStatus) {
  const orvilex::FieldTexts captions = orvilex::CatalogueCaptions();
  const std::string path = OutputPath(options, ".lp");
  const bool toFile = !IsStandardOutput(path);
  orvilex::LineProtocolCounts counts;
  const bool written = WriteOutput(path, options, [&](orvilex::ByteSink& sink) {
    orvilex::LineProtocolRecordSink points(sink, options.Measurement, captions, options.Database);
    orvilex::KissDecoder decoder(points);
    const DecodedInputs decoded = DecodeInputs(
        decoder, options.Files,
        [&points](const std::string& input) { points.BeginInput(orvilex::FileNameOf(input)); });
    decodeStatus = decoded.Status;
    if (toFile || decoded.OutOfMemory) AbandonUnlessRead(decoded);
    points.Finish();
    counts = points.Counts();
  });
  ReportLeftOut(counts.WithoutTime, "without a reception time");
  ReportLeftOut(counts.OutsideTimeRange, "with a time outside what InfluxDB can store");
  ReportLeftOut(counts.WithoutValues, "without a single finite value");
  return written ? kExitOk : kExitFile;
}

int RunTlm(const Options& options, char separator) {
  orvilex::RecordPicker picker(options.RecordNumber);
  orvilex::KissDecoder decoder(picker);
  const DecodedInputs decoded = DecodeInputs(decoder, options.Files);
  try {
    AbandonUnlessRead(decoded);
  } catch (const orvilex::AbandonWrite&) {
    return kExitFile;
  }
  if (!picker.Values()) {
    std::fprintf(stderr, "orvilex-cli: record %ld is outside 1..%zu\n", options.RecordNumber,
                 picker.Records());
    // An unreadable log is the cause when there are fewer records than asked for.
    return decoded.Status != kExitOk ? decoded.Status : kExitUsage;
  }
  const std::string text =
      orvilex::TelemetryListingText(orvilex::ListingFieldsOfValues(picker.Values(), separator));
  const bool written = WriteOutput(OutputPath(options, ".tlm"), options,
                                   [&](orvilex::ByteSink& sink) { sink.Write(text); });
  if (!written) return kExitFile;
  return decoded.Status;
}

// SIGINT and SIGTERM while listening: the handler only writes to a pipe that
// the listen loop watches, so the loop ends between two frames and the
// recording is closed complete. The old handlers come back afterwards.
class StopSignals {
 public:
  StopSignals() {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
    writeEnd_ = pipe_[1];
    struct sigaction action {};
    action.sa_handler = &StopSignals::OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
    // A closed standard output is reported as a failed write, not a kill.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &oldPipe_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGPIPE, &oldPipe_, nullptr);
    writeEnd_ = -1;
    if (pipe_[0] >= 0) ::close(pipe_[0]);
    if (pipe_[1] >= 0) ::close(pipe_[1]);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  int ReadEnd() const { return pipe_[0]; }

 private:
  static void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (writeEnd_ >= 0) (void)!::write(writeEnd_, &byte, 1);
    errno = saved;
  }
  static inline volatile sig_atomic_t writeEnd_ = -1;
  int pipe_[2] = {-1, -1};
  struct sigaction oldInt_ {
  }, oldTerm_{}, oldPipe_{};
};

// Prints the raw-log lines of a listening session as they come, each line
// flushed. Printed records are dropped from time to time, so a long session
// keeps its memory.
class LinePrinter {
 public:
  // False when standard output could not be written.
  bool PrintNew(orvilex::LoadState& state) {
    std::string line;
    for (; printed_ < state.RawLog.LineCount(); ++printed_) {
      line.clear();
      state.RawLog.AppendLine(printed_, line);
      if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
          std::fflush(stdout) != 0) {
        std::fprintf(stderr, "orvilex-cli: standard output could not be written: %s\n",
                     std::strerror(errno));
        return false;
      }
    }
    if (printed_ >= kKeptLines) {
      state.ClearRecords();
      printed_ = 0;
    }
    return true;
  }

 private:
  static constexpr std::size_t kKeptLines = 4096;
  std::size_t printed_ = 0;
};

int RunListen(const Options& options) {
  const orvilex::ListenAddress address = *orvilex::ParseListenAddress(options.Files[0]);
  const std::string path =
      options.Recording ? *options.Recording
                        : orvilex::RecordingFileName(orvilex::LiveStreamDecoder::SystemClockMs());
  StopSignals signals;
  orvilex::KissRecorder recorder;
  const orvilex::Status opened = recorder.Open(path);
  if (!opened.Ok()) {
    std::fprintf(stderr, "orvilex-cli: %s\n", opened.Error.c_str());
    return kExitFile;
  }
  std::fprintf(stderr, "orvilex-cli: recording to %s\n", path.c_str());
  orvilex::LoadState state;
  state.CurrentInputPath = path;
  orvilex::LiveStreamDecoder decoder(state.Decoder, recorder);
  const std::uint64_t limit = static_cast<std::uint64_t>(options.Frames);
  int status = kExitOk;
  LinePrinter printer;
  bool printFailed = false;

  orvilex::ListenLoopHandlers handlers;
  handlers.Connected = [&] {
    decoder.BeginConnection();
    std::fprintf(stderr, "orvilex-cli: %s\n",
                 orvilex::ListeningText(address, decoder.Records()).c_str());
  };
  handlers.Received = [&](const std::uint8_t* data, std::size_t size) {
    const orvilex::Status fed = decoder.Feed(data, size, [&] {
      if (!printer.PrintNew(state)) printFailed = true;
      return !printFailed && (limit == 0 || decoder.Records() < limit);
    });
    if (!fed.Ok()) {
      std::fprintf(stderr, "orvilex-cli: recording stopped: %s\n", fed.Error.c_str());
      status = kExitFile;
      return false;
    }
    if (printFailed) {
      status = kExitFile;
      return false;
    }
    return limit == 0 || decoder.Records() < limit;
  };
  handlers.Disconnected = [&] { decoder.EndConnection(); };
  handlers.Retrying = [&](const std::string& reason, int seconds) {
    std::fprintf(stderr, "orvilex-cli: %s\n",
                 orvilex::RetryingText(address, reason, seconds).c_str());
  };
  handlers.Tick = [&] {
    const orvilex::Status synced = recorder.Tick(orvilex::LiveStreamDecoder::SteadyClockMs());
    if (synced.Ok()) return true;
    std::fprintf(stderr, "orvilex-cli: recording stopped: %s\n", synced.Error.c_str());
    status = kExitFile;
    return false;
  };
  orvilex::TcpListenLoop(address, signals.ReadEnd()).Run(handlers);
  decoder.EndConnection();
  const orvilex::Status closed = recorder.Close();
  if (!closed.Ok()) {
    std::fprintf(stderr, "orvilex-cli: recording stopped: %s\n", closed.Error.c_str());
    status = kExitFile;
  }
  return status;
}

// Runs the command line; the exit status.
int Run(int argc, char** argv) {
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  if (!parsed.Run) return parsed.ExitStatus;
  const Options& options = parsed.Values;

  const char separator = orvilex::LocaleDecimalSeparator();
  int decodeStatus = kExitOk;
  int commandStatus = kExitOk;
  switch (options.Which) {
    case Command::Raw: commandStatus = RunRaw(options, decodeStatus); break;
    case Command::Csv: commandStatus = RunCsv(options, separator, decodeStatus); break;
    case Command::Table: commandStatus = RunTable(options, decodeStatus); break;
    case Command::Influx: commandStatus = RunInflux(options, decodeStatus); break;
    case Command::Tlm: return RunTlm(options, separator);
    case Command::Listen: return RunListen(options);
  }
  return commandStatus != kExitOk ? commandStatus : decodeStatus;
}

// Whether everything written to standard output got there; says so on
// stderr when not.
bool StandardOutputWritten() {
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (!failed) return true;
  std::fprintf(stderr, "orvilex-cli: standard output could not be written: %s\n",
               std::strerror(errno ? errno : EIO));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // An interrupted export leaves no temporary file behind.
  orvilex::RemoveTemporaryFilesOnSignals();
  int status;
  try {
    status = Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("orvilex-cli: out of memory\n", stderr);
    status = kExitFile;
  }
  if (status == kExitOk && !StandardOutputWritten()) status = kExitFile;
  return status;
}
