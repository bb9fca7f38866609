// orvilex-cli: the window's decoding and exports for scripts and archives.
//
//   orvilex-cli csv [-o OUT] FILE...
//   orvilex-cli tlm [--record N] [-o OUT] FILE...
//   orvilex-cli raw FILE...
//
// Exit status: 0 success, 1 a file could not be read or written, 2 usage error.

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "decoding/load_order.h"
#include "decoding/program_state.h"
#include "decoding/value_text.h"
#include "export/csv_table.h"
#include "export/file_writer.h"
#include "export/output_naming.h"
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
    "  -o OUT         write to OUT; \"-\" is standard output\n"
    "  --record N     the record to list, 1 to the number of records\n"
    "\n"
    "The decimal separator comes from the locale (LC_ALL / LC_NUMERIC).\n"
    "Exit status: 0 success, 1 a file could not be read or written,\n"
    "2 a usage error or a record number outside the records.\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "orvilex-cli: %s\n%s", message.c_str(), kUsage);
  return kExitUsage;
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
  std::string error;
  if (!orvilex::WriteFileAtomically(path, produce, &error)) {
    std::fprintf(stderr, "orvilex-cli: %s could not be written: %s\n", path.c_str(),
                 error.c_str());
    return false;
  }
  std::printf("%s has been written\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (argc < 2) return UsageError("no command given");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (command == "--version") {
    std::printf("orvilex-cli %s\n", ORVILEX_VERSION);
    return kExitOk;
  }
  if (command != "csv" && command != "tlm" && command != "raw") {
    return UsageError("unknown command \"" + command + "\"");
  }

  std::string output;
  bool haveOutput = false;
  long recordNumber = 1;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "-o" || arg == "--output") && command != "raw") {
      if (i + 1 >= argc) return UsageError(arg + " needs a file name");
      output = argv[++i];
      haveOutput = true;
    } else if (!optionsEnded && arg == "--record" && command == "tlm") {
      if (i + 1 >= argc || !ParseRecordNumber(argv[i + 1], &recordNumber)) {
        return UsageError("--record needs a whole number");
      }
      ++i;
    } else if (!optionsEnded && arg == "--help") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-' && arg != "-") {
      return UsageError("unknown option \"" + arg + "\"");
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) return UsageError("no log file given");

  orvilex::SortLogPaths(files);
  orvilex::ProgramState state;
  int status = kExitOk;
  for (const std::string& path : files) {
    state.CurrentInputPath = path;
    const orvilex::DecodeResult result = state.Decoder.DecodeKissLog(path);
    if (!result.Error.empty()) {
      std::fprintf(stderr, "orvilex-cli: %s: %s\n", path.c_str(), result.Error.c_str());
      status = kExitFile;
    }
  }

  const char separator = orvilex::LocaleDecimalSeparator();
  if (command == "raw") {
    // Line by line: the log of a long load is far larger than its records.
    if (!WriteOutput("-", [&](orvilex::ByteSink& sink) {
          std::string line;
          for (std::size_t i = 0; i < state.RawLog.LineCount(); ++i) {
            line.clear();
            state.RawLog.AppendLine(i, line);
            sink.Write(line);
          }
        })) {
      return kExitFile;
    }
    return status;
  }

  if (command == "csv") {
    if (!haveOutput) output = orvilex::ExportPath(state.CurrentInputPath, ".csv");
    const orvilex::FieldTexts captions = orvilex::CatalogueCaptions();
    if (!WriteOutput(output, [&](orvilex::ByteSink& sink) {
          orvilex::WriteCsvTable(sink, captions, state.Store, separator);
        })) {
      return kExitFile;
    }
    return status;
  }

  // tlm
  const int count = state.Store.Count();
  if (recordNumber < 1 || recordNumber > count) {
    std::fprintf(stderr, "orvilex-cli: record %ld is outside 1..%d\n", recordNumber, count);
    // An unreadable log is the cause when there are fewer records than asked for.
    return status != kExitOk ? status : kExitUsage;
  }
  if (!haveOutput) output = orvilex::ExportPath(state.CurrentInputPath, ".tlm");
  const std::string text = orvilex::TelemetryListingText(
      orvilex::ListingFieldsOfRecord(state.Store, static_cast<int>(recordNumber), separator));
  if (!WriteOutput(output, [&](orvilex::ByteSink& sink) { sink.Write(text); })) return kExitFile;
  return status;
}
