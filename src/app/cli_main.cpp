// orvilex-cli: the window's decoding and exports for scripts and archives.
//
//   orvilex-cli csv [-o OUT] FILE...
//   orvilex-cli tlm [--record N] [-o OUT] FILE...
//   orvilex-cli raw FILE...
//   orvilex-cli table [-o OUT] FILE...
//   orvilex-cli influx [--measurement NAME] [--database NAME] [-o OUT] FILE...
//
// Exit status: 0 success, 1 a file could not be read or written, 2 usage error.

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "decoding/field_catalogue.h"
#include "decoding/load_decoder.h"
#include "decoding/load_state.h"
#include "decoding/value_text.h"
#include "export/csv_table.h"
#include "export/data_table.h"
#include "export/file_writer.h"
#include "export/line_protocol.h"
#include "export/output_naming.h"
#include "util/paths.h"
#include "export/telemetry_listing.h"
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
    "       orvilex-cli --help | --version\n"
    "\n"
    "Decodes DAVEZO KISS logs (frames of ZU1VOD) as the Orvilex window does.\n"
    "Files are decoded in alphabetical order without regard to case, into one\n"
    "sequence of records.\n"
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
    "  -o OUT         write to OUT; \"-\" is standard output\n"
    "  --record N     the record to list, 1 to the number of records\n"
    "  --measurement NAME  the measurement of the points (default davezo)\n"
    "  --database NAME     name the database in the file (# CONTEXT-DATABASE),\n"
    "                 as influx -import needs it\n"
    "\n"
    "csv and tlm take the decimal separator from the locale (LC_ALL /\n"
    "LC_NUMERIC); table and influx always write \".\".\n"
    "Exit status: 0 success, 1 a file could not be read or written,\n"
    "2 a usage error or a record number outside the records.\n";

enum class Command { Csv, Tlm, Raw, Table, Influx };

// What the command line asks for.
struct Options {
  Command Which = Command::Csv;
  std::optional<std::string> Output;  // none: the default name next to the last input
  long RecordNumber = 1;
  std::string Measurement = orvilex::kDefaultMeasurement;
  std::string Database;  // empty: none named in the line protocol
  std::vector<std::string> Files;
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
  } else {
    return UsageError("unknown command \"" + command + "\"");
  }

  bool optionsEnded = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "-o" || arg == "--output") &&
               options.Which != Command::Raw) {
      if (i + 1 >= argc) return UsageError(arg + " needs a file name");
      options.Output = argv[++i];
    } else if (!optionsEnded && arg == "--record" && options.Which == Command::Tlm) {
      if (i + 1 >= argc || !ParseRecordNumber(argv[i + 1], &options.RecordNumber)) {
        return UsageError("--record needs a whole number");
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
  if (options.Files.empty()) return UsageError("no log file given");
  parsed.Run = true;
  return parsed;
}

// Writes the bytes made by produce to path ("-" is standard output).
bool WriteOutput(const std::string& path, const std::function<void(orvilex::ByteSink&)>& produce) {
  if (path == "-") {
    orvilex::StreamSink sink(stdout);
    produce(sink);
    if (!sink.Flush()) {
      std::fprintf(stderr, "orvilex-cli: standard output could not be written: %s\n",
                   std::strerror(sink.ErrorNumber()));
      return false;
    }
    return true;
  }
  const orvilex::Status written = orvilex::WriteFileAtomically(path, produce);
  if (!written.Ok()) {
    std::fprintf(stderr, "orvilex-cli: %s could not be written: %s\n", path.c_str(),
                 written.Error.c_str());
    return false;
  }
  std::printf("%s has been written\n", path.c_str());
  return true;
}

// Decodes the inputs; names each one that could not be read on stderr.
// kExitFile when one could not be read. sources gets the first record of
// every input and its file name.
int DecodeInputs(orvilex::LoadState& state, const std::vector<std::string>& files,
                 std::vector<orvilex::LoadSource>& sources) {
  int status = kExitOk;
  orvilex::LoadCallbacks callbacks;
  callbacks.BeforeInput = [&state, &sources](const std::string& path) {
    sources.push_back({state.Store.Count() + 1, orvilex::FileNameOf(path)});
    return true;
  };
  callbacks.AfterInput = [&status](const orvilex::InputReport& report) {
    if (!report.Result.Error.empty()) {
      std::fprintf(stderr, "orvilex-cli: %s: %s\n", report.Path.c_str(),
                   report.Result.Error.c_str());
      status = kExitFile;
    }
    return true;
  };
  orvilex::DecodeLoad(state, files, callbacks);
  return status;
}

std::string OutputPath(const Options& options, const orvilex::LoadState& state,
                       const char* extension) {
  return options.Output ? *options.Output
                        : orvilex::ExportPath(state.CurrentInputPath, extension);
}

int RunRaw(const orvilex::LoadState& state) {
  // Line by line: the log of a long load is far larger than its records.
  const bool written = WriteOutput("-", [&](orvilex::ByteSink& sink) {
    std::string line;
    for (std::size_t i = 0; i < state.RawLog.LineCount(); ++i) {
      line.clear();
      state.RawLog.AppendLine(i, line);
      sink.Write(line);
    }
  });
  return written ? kExitOk : kExitFile;
}

int RunCsv(const Options& options, const orvilex::LoadState& state, char separator) {
  const orvilex::FieldTexts captions = orvilex::CatalogueCaptions();
  const bool written =
      WriteOutput(OutputPath(options, state, ".csv"), [&](orvilex::ByteSink& sink) {
        orvilex::WriteCsvTable(sink, captions, state.Store, separator);
      });
  return written ? kExitOk : kExitFile;
}

int RunTable(const Options& options, const orvilex::LoadState& state) {
  const orvilex::FieldTexts captions = orvilex::CatalogueCaptions();
  const orvilex::FieldTexts units = orvilex::CatalogueUnits();
  const bool written =
      WriteOutput(OutputPath(options, state, ".data.csv"), [&](orvilex::ByteSink& sink) {
        orvilex::WriteDataTable(sink, captions, units, state.Store);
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

int RunInflux(const Options& options, const orvilex::LoadState& state,
              const std::vector<orvilex::LoadSource>& sources) {
  const orvilex::FieldTexts captions = orvilex::CatalogueCaptions();
  orvilex::LineProtocolCounts counts;
  const bool written =
      WriteOutput(OutputPath(options, state, ".lp"), [&](orvilex::ByteSink& sink) {
        counts = orvilex::WriteLineProtocol(sink, options.Measurement, captions, state.Store,
                                            sources, options.Database);
      });
  ReportLeftOut(counts.WithoutTime, "without a reception time");
  ReportLeftOut(counts.OutsideTimeRange, "with a time outside what InfluxDB can store");
  ReportLeftOut(counts.WithoutValues, "without a single finite value");
  return written ? kExitOk : kExitFile;
}

int RunTlm(const Options& options, const orvilex::LoadState& state, char separator,
           int decodeStatus) {
  const int count = state.Store.Count();
  if (options.RecordNumber < 1 || options.RecordNumber > count) {
    std::fprintf(stderr, "orvilex-cli: record %ld is outside 1..%d\n", options.RecordNumber,
                 count);
    // An unreadable log is the cause when there are fewer records than asked for.
    return decodeStatus != kExitOk ? decodeStatus : kExitUsage;
  }
  const std::string text = orvilex::TelemetryListingText(orvilex::ListingFieldsOfRecord(
      state.Store, static_cast<int>(options.RecordNumber), separator));
  const bool written = WriteOutput(OutputPath(options, state, ".tlm"),
                                   [&](orvilex::ByteSink& sink) { sink.Write(text); });
  return written ? kExitOk : kExitFile;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  if (!parsed.Run) return parsed.ExitStatus;
  const Options& options = parsed.Values;

  orvilex::LoadState state;
  std::vector<orvilex::LoadSource> sources;
  const int decodeStatus = DecodeInputs(state, options.Files, sources);
  const char separator = orvilex::LocaleDecimalSeparator();
  int commandStatus = kExitOk;
  switch (options.Which) {
    case Command::Raw:
      commandStatus = RunRaw(state);
      break;
    case Command::Csv:
      commandStatus = RunCsv(options, state, separator);
      break;
    case Command::Table:
      commandStatus = RunTable(options, state);
      break;
    case Command::Influx:
      commandStatus = RunInflux(options, state, sources);
      break;
    case Command::Tlm:
      return RunTlm(options, state, separator, decodeStatus);
  }
  return commandStatus != kExitOk ? commandStatus : decodeStatus;
}
