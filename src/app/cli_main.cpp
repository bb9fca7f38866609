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
#include <sys/stat.h>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "decoding/field_catalogue.h"
#include "decoding/load_decoder.h"
#include "decoding/load_order.h"
#include "decoding/parallel_decoder.h"
#include "decoding/value_text.h"
#include "export/csv_record_sink.h"
#include "export/csv_table.h"
#include "export/file_writer.h"
#include "export/output_naming.h"
#include "export/raw_log_sink.h"
#include "export/record_picker.h"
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

enum class Command { Csv, Tlm, Raw };

// What the command line asks for.
struct Options {
  Command Which = Command::Csv;
  std::optional<std::string> Output;  // none: the default name next to the last input
  long RecordNumber = 1;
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
  int Status = kExitOk;       // kExitFile when an input could not be read
  bool NothingRead = false;   // no input could be read at all
  bool OutOfMemory = false;   // the load stopped for want of memory
};

// Decodes the inputs in the load order into decoder's sink; names each one
// that could not be read, and each one without telemetry records, on stderr.
DecodedInputs DecodeInputs(orvilex::KissDecoder& decoder, const std::vector<std::string>& files) {
  DecodedInputs decoded;
  orvilex::LoadCallbacks callbacks;
  callbacks.AfterInput = [&decoded](const orvilex::InputReport& report) {
    if (!report.Result.Error.empty()) {
      std::fprintf(stderr, "orvilex-cli: %s: %s\n", report.Path.c_str(),
                   report.Result.Error.c_str());
      decoded.Status = kExitFile;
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
  return orvilex::ExportPath(files.back(), extension);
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
  const std::string text = orvilex::TelemetryListingText(
      orvilex::ListingFieldsOfValues(picker.Values(), separator));
  const bool written = WriteOutput(OutputPath(options, ".tlm"), options,
                                   [&](orvilex::ByteSink& sink) { sink.Write(text); });
  if (!written) return kExitFile;
  return decoded.Status;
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
    case Command::Raw:
      commandStatus = RunRaw(options, decodeStatus);
      break;
    case Command::Csv:
      commandStatus = RunCsv(options, separator, decodeStatus);
      break;
    case Command::Tlm:
      return RunTlm(options, separator);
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
