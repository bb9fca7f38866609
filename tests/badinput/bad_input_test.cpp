// Hostile and broken input and every error of orvilex-cli, one row per case:
// what the tool prints, its exit status, the files it leaves. Every run must
// end by itself (a time limit kills a hang), never by a signal, and a failed
// rewrite must leave an existing export file with its old bytes. (The bytes
// of good exports are compared with golden files in tests/cli.)

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "export/file_writer.h"
#include "support/kiss_log_writer.h"

// POSIX leaves this declaration to the program; RunCli copies the list to build the child's
// environment.
extern char** environ;

namespace {

using orvilex::testing::Ax25Frame;
using orvilex::testing::ByteString;
using orvilex::testing::KissLogWriter;

constexpr int kTimeLimitSeconds = 120;  // generous: the suite also runs under ASan

// The defaults describe a run that did not start: RunCli returns them unchanged when a pipe cannot
// be made, and the test then stops at exited. An ended child sets either exited with status, or
// signal. After a time-out the SIGKILL normally shows up in signal too, so timedOut has to be
// looked at first.
struct RunResult {
  bool exited = false;
  int status = -1;
  bool timedOut = false;
  int signal = 0;
  long peakKilobytes = 0;  // the child's peak resident memory
  std::string out;
  std::string err;
};

// Runs orvilex-cli with args in the C locale; fileSizeLimit > 0 caps the size
// of every file it writes (RLIMIT_FSIZE), which makes its writes fail.
// stdoutTo, when given, is opened as its standard output instead of a pipe;
// inChild runs in the child before the program starts.
RunResult RunCli(const std::vector<std::string>& args, long fileSizeLimit = 0,
                 const std::string& stdoutTo = "", const std::function<void()>& inChild = nullptr) {
  // Locale settings are dropped before LC_ALL=C is added, because the expected messages hold
  // system error texts such as "No such file or directory" that would otherwise follow the
  // language of the machine.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("LC_", 0) == 0 || entry.rfind("LANG=", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back("LC_ALL=C");
  std::vector<char*> argv{const_cast<char*>(ORVILEX_CLI)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // envp and argv hold bare pointers into env, args and the program path. envp is therefore filled
  // after the last push_back to env, since growing that vector could move its strings and leave
  // the pointers dangling.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  int outPipe[2], errPipe[2];
  RunResult result;
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    // Standard output goes to the pipe first and is pointed at stdoutTo afterwards when that is
    // given. The file is opened without O_CREAT, so it has to exist already; otherwise the child
    // ends with 126.
    dup2(outPipe[1], 1);
    if (!stdoutTo.empty()) {
      const int fd = open(stdoutTo.c_str(), O_WRONLY);
      if (fd < 0) _exit(126);
      dup2(fd, 1);
      close(fd);
    }
    dup2(errPipe[1], 2);
    // The parent sees end of file on a pipe once no process holds its write end, so the child
    // keeps just descriptors 1 and 2. With stdoutTo given nothing holds the output pipe after
    // this, and result.out stays empty.
    close(outPipe[0]);
    close(outPipe[1]);
    close(errPipe[0]);
    close(errPipe[1]);
    // An ignored signal stays ignored across execve and resource limits are inherited, so both
    // settings reach the tool. They are made in the child, which leaves the test program free to
    // write larger files.
    if (fileSizeLimit > 0) {
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
      rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (inChild) inChild();
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve failed. _exit skips the exit handlers and the copied stdio buffers
    // of the test program, which belong to the parent. 126 and 127 differ from the statuses 0, 1
    // and 2 the rows expect, so a tool that could not be started does not pass for one that ran.
    _exit(127);
  }
  // The parent's own copies of the write ends have to go as well, or the reads below would not
  // reach end of file and every run would last until the deadline.
  close(outPipe[1]);
  close(errPipe[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeLimitSeconds);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  // Both pipes are drained side by side: reading one to its end first could hang for good once the
  // tool has filled the other and blocks in its write. The loop ends when both have reached end of
  // file.
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is worked out anew in each round, so the limit covers the whole run and a tool
    // that keeps printing cannot stretch it.
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    // A failed poll, for instance one interrupted by a signal, is simply tried again. A poll that
    // runs out of time returns 0 with no events set, and the next round then finds the deadline
    // passed.
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A pipe that is done has fd -1, which poll passes over. POLLHUP has to lead to a read too:
      // a closed pipe without data may report nothing else, and it is the read of 0 bytes that
      // closes it and lowers the count.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Pipes are still open here only after a time-out. The wait below also collects the killed
  // child, so no zombie stays behind.
  for (pollfd& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int wstatus = 0;
  rusage usage{};
  wait4(pid, &wstatus, 0, &usage);
  // Linux gives ru_maxrss in kilobytes; wait4 reports it for this child, not for all children of
  // the test program.
  result.peakKilobytes = usage.ru_maxrss;
  if (WIFEXITED(wstatus)) {
    result.exited = true;
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.signal = WTERMSIG(wstatus);
  }
  return result;
}

// A failed ASSERT_TRUE returns from this function only. The caller goes on, and the test body
// notices the failure through HasFatalFailure once the setup is done.
void WriteFile(const std::string& path, const ByteString& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << path;
}

void WriteFile(const std::string& path, const std::string& text) {
  WriteFile(path, ByteString(text.begin(), text.end()));
}

// A file that is not there reads as an empty string, so a check that wants the old bytes or 46
// lines fails in its comparison rather than here.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Counts CR LF pairs, so text behind the last pair is not counted: "a\r\nb" gives 1. A lone LF
// does not count either, which is why the line protocol is counted by '\n' in its own check.
int CountLines(const std::string& text) {
  int lines = 0;
  for (std::size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2)) {
    ++lines;
  }
  return lines;
}

std::string Repeat(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

const char kStamp[] = "2014-09-08 10:21:33.120 UTC";

// One telemetry frame after a time stamp; its first raw count is 0x0ABC.
KissLogWriter GoodLog() {
  // The text before the first ";" is what starts the raw line. The 1, 2 and 3 behind it come out
  // as 1.0, 2.0 and 3.0 in the table export.
  KissLogWriter log;
  log.TimeStampText(std::string(kStamp) + ";1;2;3").Telemetry({0x0ABC});
  return log;
}

// The raw log line of GoodLog's frame.
std::string GoodLine() { return std::string(kStamp) + ": 0A BC " + Repeat("00 ", 167) + "\r\n"; }

std::vector<ByteString::value_type> Pattern(std::size_t size, std::uint8_t byte) {
  return ByteString(size, byte);
}

// One row of the test table. Rows are written as positional initialisers, so a new member belongs
// at the end with a default; put in between, it would shift the values of the rows that fill the
// later members.
struct BadInputCase {
  // Becomes part of the gtest test name, so it has to be unique among the rows and made of
  // letters, digits and underscores.
  const char* name;
  // Makes the files in the test's directory.
  std::function<void(const std::string& dir)> setup;
  // Arguments; "@" at the start of one stands for the test's directory.
  std::vector<std::string> args;
  // As the rows use it: 0 for a run that went through, even without records, 1 when an input or
  // output failed or was refused, 2 for a usage error or a record number out of range.
  int status;
  std::string out;  // expected standard output; "@" as above. Ignored when check is set.
  std::string err;  // expected standard error; "@" as above
  std::function<void(const std::string& dir, const RunResult&)> check = nullptr;
  long fileSizeLimit = 0;
  std::string stdoutTo = "";  // standard output goes to this file instead of a pipe
  bool usageFollows = false;  // err is followed by the usage text (what --help prints)
  std::string peakWithin =
      "";  // a file (in the test's directory) whose size bounds the peak memory
};

// What orvilex-cli --help prints, which every usage error repeats after its message.
const std::string& UsageText() {
  // The static keeps the result of a single --help run for all usage rows. If that run fails the
  // text is empty, which the test asserts against, so a broken --help does not pass as an empty
  // usage text.
  static const std::string text = [] {
    const RunResult help = RunCli({"--help"});
    return help.exited && help.status == 0 ? help.out : std::string();
  }();
  return text;
}

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

// Replaces each "@" wherever it stands, as the messages carry it in mid-line: with dir "/tmp/d",
// "orvilex-cli: @/e.kss" becomes "orvilex-cli: /tmp/d/e.kss". A row can therefore not hold a
// literal "@".
std::string Expand(const std::string& s, const std::string& dir) {
  std::string out;
  for (char c : s) {
    if (c == '@') {
      out += dir;
    } else {
      out += c;
    }
  }
  return out;
}

// directory_iterator gives entries in no defined order, so they are sorted to be compared with a
// sorted list. Hidden files are listed too, which is how the checks notice a temporary file left
// behind.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Holds one CR LF, so CountLines gives 1 for it, unlike the 2 of a CSV with one record or the 46
// of a listing.
const std::string kOld = "old bytes of an earlier export\r\n";

// --- SatNOGS frame exports ---------------------------------------------------------

std::string HexOf(const ByteString& bytes) {
  // The high half of a byte comes first: 0xA4 gives "A4".
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (std::uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// A frame as the SatNOGS database stores it: AX.25 bytes, no command byte.
std::string FrameHex(const Ax25Frame& frame) {
  // Ax25Content starts with the KISS command byte, so the copy begins one byte later.
  const ByteString content = KissLogWriter::Ax25Content(frame);
  return HexOf(ByteString(content.begin() + 1, content.end()));
}

// GoodLog's telemetry frame.
std::string GoodFrameHex() {
  Ax25Frame frame;
  frame.Info = KissLogWriter::TelemetryPayload({0x0ABC});
  return FrameHex(frame);
}

// The times in the SatNOGS rows have whole seconds, so the raw line shows .000 where kStamp has
// .120.
const char kTableStamp[] = "2014-09-08 10:21:33.000 UTC";
std::string TableLine() {
  return std::string(kTableStamp) + ": 0A BC " + Repeat("00 ", 167) + "\r\n";
}

// The line on standard error that the rows expect for input recognised as SatNOGS data, even when
// nothing was skipped. Input that is taken for a KISS log after all gets the "no telemetry
// records" message instead.
std::string CountsLine(const std::string& path, const std::string& counts) {
  return "orvilex-cli: " + path + ": " + counts + "\n";
}

void AddSatnogsCases(std::vector<BadInputCase>& cases) {
  // A row of the table: time, "|", frame in hex. The helpers below return setup functions that
  // hold their text by value, because those run long after this function has returned.
  const std::string good = "2014-09-08 10:21:33|" + GoodFrameHex();
  auto table = [](std::string text) {
    return [text](const std::string& dir) { WriteFile(dir + "/t.csv", text); };
  };
  auto page = [](std::string text) {
    return [text](const std::string& dir) { WriteFile(dir + "/p.json", text); };
  };

  cases.push_back({"satnogs_table_first_line_fine_then_garbage",
                   [good](const std::string& dir) {
                     std::string text = good + "\n";
                     // An xorshift generator with a fixed seed, so each run gets the same garbage.
                     // The seed must not be 0, which the shifts and XORs would map to 0 for ever.
                     std::uint32_t s = 2463534242u;
                     for (int line = 0; line < 999; ++line) {
                       for (int k = 0; k < 200; ++k) {
                         s ^= s << 13;
                         s ^= s >> 17;
                         s ^= s << 5;
                         const char c = static_cast<char>(s >> 24);
                         text += c == '\n' ? 'x' : c;
                       }
                       text += "\n";
                     }
                     WriteFile(dir + "/t.csv", text);
                   },
                   {"raw", "@/t.csv"},
                   0,
                   TableLine(),
                   CountsLine("@/t.csv",
                              "1 record, 0 duplicates left out, 999 entries skipped "
                              "(the first at line 2)")});
  cases.push_back(
      {"satnogs_table_entries_that_cannot_be_read",
       table(good + "\r\n" + "2014-09-08 10:21:34|ABC\r\n" + "2014-09-08 10:21:35|A4G6\r\n" +
             "2014-02-30 10:21:36|" + GoodFrameHex() + "\r\n" + "2014-09-08 25:00:00|" +
             GoodFrameHex() + "\r\n" + "1969-12-31 23:59:59|" + GoodFrameHex() + "\r\n"),
       {"raw", "@/t.csv"},
       0,
       TableLine(),
       CountsLine("@/t.csv",
                  "1 record, 0 duplicates left out, 5 entries skipped "
                  "(the first at line 2)")});
  cases.push_back(
      {"satnogs_table_frames_of_0_and_100000_bytes",
       [](const std::string& dir) {
         // The file's first row has an empty frame, which the expected counts take neither as a
         // record nor as skipped. The second row holds the long frame built here.
         Ax25Frame frame;
         frame.Info = KissLogWriter::TelemetryPayload({0x0FFF});
         // Two 7-byte addresses, the control byte and the protocol byte make 16 bytes of header,
         // so the whole frame has 100000. The expected line shows 2 + 167 + 326 = 495 payload
         // bytes.
         frame.Info.resize(100000 - 16, 0x5A);
         WriteFile(dir + "/t.csv",
                   "2014-09-08 10:21:32|\n2014-09-08 10:21:33|" + FrameHex(frame) + "\n");
       },
       {"raw", "@/t.csv"},
       0,
       // Kept up to the frame buffer's 512th position, as in a KISS log.
       std::string(kTableStamp) + ": 0F FF " + Repeat("00 ", 167) + Repeat("5A ", 326) + "\r\n",
       CountsLine("@/t.csv", "1 record, 0 duplicates left out, 0 entries skipped")});
  // Nine entries of the wrong shape: two numbers, a nested array counted once, a string, null, and
  // four objects whose timestamp or frame is absent or a number. Entries are counted from index 0,
  // unlike the lines of a table.
  cases.push_back(
      {"satnogs_page_valid_but_not_telemetry",
       page("[1, -2.5e300, [3, [4]], \"x\", null, {\"timestamp\": 5, \"frame\": \"00\"},"
            " {\"timestamp\": \"2014-09-08T10:21:33Z\", \"frame\": 7},"
            " {\"timestamp\": \"2014-09-08T10:21:33Z\"}, {}]"),
       {"raw", "@/p.json"},
       0,
       "",
       CountsLine("@/p.json",
                  "0 records, 0 duplicates left out, 9 entries skipped "
                  "(the first at index 0)")});
  // The offsets decide here. 00:59:59+01:00 is 23:59:59 UTC on the last day of 1969, and
  // 23:59:59-00:01 is 00:00:59 UTC in the year 10000, so both fall outside although their local
  // dates look fine. The third entry is kept.
  cases.push_back(
      {"satnogs_page_times_before_1970_and_after_9999",
       page("[{\"timestamp\": \"1970-01-01T00:59:59+01:00\", \"frame\": \"" + GoodFrameHex() +
            "\"}, {\"timestamp\": \"9999-12-31T23:59:59-00:01\", "
            "\"frame\": \"" +
            GoodFrameHex() +
            "\"}, {\"timestamp\": "
            "\"2014-09-08T10:21:33Z\", \"frame\": \"" +
            GoodFrameHex() + "\"}]"),
       {"raw", "@/p.json"},
       0,
       TableLine(),
       CountsLine("@/p.json",
                  "1 record, 0 duplicates left out, 2 entries skipped "
                  "(the first at index 0)")});
  // Valid JSON, so it is not tried as a KISS log: the counts line says that no array of entries
  // was found, and the status is still 0.
  cases.push_back({"satnogs_page_without_entries",
                   page("{\"detail\": \"Not found.\"}"),
                   {"raw", "@/p.json"},
                   0,
                   "",
                   CountsLine("@/p.json",
                              "JSON without an array of entries, 0 records, "
                              "0 duplicates left out, 0 entries skipped")});
  // Not JSON after all: read as a KISS log, which finds nothing in it.
  cases.push_back({"satnogs_page_truncated",
                   page("{\"results\": [{\"timestamp\": \"2014-09-08T10:21:33Z\", \"frame\": \"" +
                        GoodFrameHex().substr(0, 100)),
                   {"raw", "@/p.json"},
                   0,
                   "",
                   "orvilex-cli: no telemetry records in @/p.json\n"});
  // Blank lines alone do not make a frames table, so the file is read as a KISS log, with that
  // reader's message.
  cases.push_back({"satnogs_empty_table_is_an_empty_kiss_log",
                   table("\r\n\n\r\n"),
                   {"raw", "@/t.csv"},
                   0,
                   "",
                   "orvilex-cli: no telemetry records in @/t.csv\n"});
  // A page of 1 GB, mostly frames of another satellite: read to its end,
  // within memory of about its own size.
  cases.push_back({"satnogs_page_of_1_gb",
                   [](const std::string& dir) {
                     Ax25Frame other;
                     // The expected counts show that frames from this other source are neither
                     // records nor skipped entries.
                     other.Source = "ZR1SAT";
                     other.Info = ByteString(169, 0x5A);
                     const std::string entry =
                         "{\"sat_id\": \"OTHR-0000\", \"norad_cat_id\": 99999, "
                         "\"app_source\": \"network\", \"frame\": \"" +
                         FrameHex(other) +
                         "\", \"observer\": \"N0CALL-JO20\", \"timestamp\": "
                         "\"2014-09-08T10:00:00Z\"},\n";
                     std::ofstream f(dir + "/p.json", std::ios::binary);
                     f << "{\"count\": 0, \"results\": [\n";
                     std::string chunk;
                     for (int i = 0; i < 2000; ++i) chunk += entry;
                     const std::uint64_t target = std::uint64_t(1) << 30;
                     std::uint64_t written = 0;
                     // Stops as soon as one more chunk would reach 2^30 bytes, so the chunks end
                     // less than one chunk short of 1 GiB. Writing 2000 entries at a time keeps
                     // the number of stream writes low.
                     for (; written + chunk.size() < target; written += chunk.size()) f << chunk;
                     // The one telemetry frame comes last. It has no comma behind it, which keeps
                     // the page valid JSON, and finding it proves that the page was read to its
                     // end.
                     f << "{\"timestamp\": \"2014-09-08T10:21:33Z\", \"frame\": \""
                       << GoodFrameHex() << "\"}]}\n";
                     ASSERT_TRUE(f.good());
                   },
                   {"raw", "@/p.json"},
                   0,
                   TableLine(),
                   CountsLine("@/p.json", "1 record, 0 duplicates left out, 0 entries skipped"),
                   nullptr,
                   0,
                   "",
                   false,
                   "p.json"});
}

// Builds all rows. The setups and checks run later, once per test and in that test's own
// directory, so their lambdas capture what they need by value and not by reference to locals of
// this function.
std::vector<BadInputCase> Cases() {
  std::vector<BadInputCase> cases;
  // Shared by the rows that need one readable log. It returns nothing, as ASSERT_TRUE requires of
  // the function it stands in.
  auto good = [](const std::string& dir) { ASSERT_TRUE(GoodLog().WriteTo(dir + "/good.kss")); };

  cases.push_back({"missing_file",
                   nullptr,
                   {"raw", "@/missing.kss"},
                   1,
                   "",
                   "orvilex-cli: @/missing.kss: No such file or directory\n"});
  cases.push_back({"directory_as_file",
                   [](const std::string& dir) { mkdir((dir + "/logs.kss").c_str(), 0755); },
                   {"raw", "@/logs.kss"},
                   1,
                   "",
                   "orvilex-cli: @/logs.kss: Is a directory\n"});
  // One unreadable file makes the status 1, yet the record of the good file is still printed.
  cases.push_back({"missing_file_among_good_ones",
                   good,
                   {"raw", "@/good.kss", "@/missing.kss"},
                   1,
                   GoodLine(),
                   "orvilex-cli: @/missing.kss: No such file or directory\n"});
  cases.push_back({"empty_file",
                   [](const std::string& dir) { WriteFile(dir + "/e.kss", ""); },
                   {"raw", "@/e.kss"},
                   0,
                   "",
                   "orvilex-cli: no telemetry records in @/e.kss\n"});
  cases.push_back({"empty_file_csv_has_the_caption_line_only",
                   [](const std::string& dir) { WriteFile(dir + "/e.kss", ""); },
                   {"csv", "-o", "-", "@/e.kss"},
                   0,
                   "",
                   "orvilex-cli: no telemetry records in @/e.kss\n",
                   [](const std::string&, const RunResult& r) {
                     EXPECT_EQ(CountLines(r.out), 1);
                     // The first caption with its ";" is 20 characters long. Each further check
                     // looks at the other end: a caption line closes with ";" before its CR LF.
                     EXPECT_EQ(r.out.compare(0, 20, "+X Solar cell1 Curr;"), 0)
                         << r.out.substr(0, 40);
                     EXPECT_EQ(r.out.substr(r.out.size() - 3), ";\r\n");
                   }});
  cases.push_back({"no_fend",
                   [](const std::string& dir) {
                     ByteString bytes;
                     // i % 192 runs from 0 to 191, so neither the frame end 0xC0 (192) nor the
                     // escape 0xDB (219) occurs in the file.
                     for (int i = 0; i < 100000; ++i)
                       bytes.push_back(static_cast<std::uint8_t>(i % 192));
                     WriteFile(dir + "/n.kss", bytes);
                   },
                   {"raw", "@/n.kss"},
                   0,
                   "",
                   "orvilex-cli: no telemetry records in @/n.kss\n"});
  // 0xC0 is the KISS frame end, so the file is nothing but empty frames.
  cases.push_back({"only_fends",
                   [](const std::string& dir) { WriteFile(dir + "/f.kss", Pattern(100000, 0xC0)); },
                   {"raw", "@/f.kss"},
                   0,
                   "",
                   "orvilex-cli: no telemetry records in @/f.kss\n"});
  // 0xDB is the KISS escape byte; here it is followed by another escape each time and no frame end
  // ever comes.
  cases.push_back({"only_fescs",
                   [](const std::string& dir) { WriteFile(dir + "/x.kss", Pattern(100000, 0xDB)); },
                   {"raw", "@/x.kss"},
                   0,
                   "",
                   "orvilex-cli: no telemetry records in @/x.kss\n"});
  cases.push_back({"fesc_at_the_end_of_the_file",
                   [](const std::string& dir) {
                     KissLogWriter log = GoodLog();
                     // Starts a frame with command byte 0x00 and ends the file right after an
                     // escape, with no byte left to complete it. The piece is dropped without a
                     // message, as the empty standard error shows.
                     log.Fend().Raw({0x00, 0xDB});
                     ASSERT_TRUE(log.WriteTo(dir + "/t.kss"));
                   },
                   {"raw", "@/t.kss"},
                   0,
                   GoodLine(),
                   ""});
  cases.push_back({"fesc_instead_of_the_closing_fend",
                   [](const std::string& dir) {
                     KissLogWriter log = GoodLog();
                     // A whole telemetry frame except that an escape takes the place of the
                     // closing frame end. Its first count 0x0123 would print as "01 23" if it were
                     // accepted; only the line of the good frame is expected.
                     log.OpenFrame(KissLogWriter::Ax25Content(
                                       Ax25Frame{"CQ", 0, "ZU1VOD", 1, 0, 3, 0xF0,
                                                 KissLogWriter::TelemetryPayload({0x0123})}))
                         .Raw({0xDB});
                     ASSERT_TRUE(log.WriteTo(dir + "/t.kss"));
                   },
                   {"raw", "@/t.kss"},
                   0,
                   GoodLine(),
                   ""});
  cases.push_back(
      {"frame_of_100000_bytes",
       [](const std::string& dir) {
         Ax25Frame frame;
         frame.Info = KissLogWriter::TelemetryPayload({0x0FFF});
         // 17 is the KISS command byte plus the 16 header bytes, which brings the frame to 100000.
         // The kept payload follows from the same number: 512 - 17 = 495.
         frame.Info.resize(100000 - 17, 0x5A);
         KissLogWriter log;
         // The normal frame after the oversized one shows that the reader finds its way back. It
         // has no time stamp of its own and prints with the one at the start of the log.
         log.TimeStampText(std::string(kStamp) + ";1;2;3").Ax25(frame).Telemetry({0x0ABC});
         ASSERT_TRUE(log.WriteTo(dir + "/big.kss"));
       },
       {"raw", "@/big.kss"},
       0,
       // Kept up to the frame buffer's 512th position: 495 payload bytes.
       std::string(kStamp) + ": 0F FF " + Repeat("00 ", 167) + Repeat("5A ", 326) + "\r\n" +
           GoodLine(),
       ""});
  cases.push_back(
      {"frame_cut_off_by_the_end_of_the_file",
       [](const std::string& dir) {
         KissLogWriter log = GoodLog();
         // The same unfinished frame without the escape: the end of the file does not count as a
         // closing frame end, so the frame is left out.
         log.OpenFrame(KissLogWriter::Ax25Content(Ax25Frame{
             "CQ", 0, "ZU1VOD", 1, 0, 3, 0xF0, KissLogWriter::TelemetryPayload({0x0123})}));
         ASSERT_TRUE(log.WriteTo(dir + "/cut.kss"));
       },
       {"raw", "@/cut.kss"},
       0,
       GoodLine(),
       ""});
  cases.push_back({"random_bytes_50_mb",
                   [](const std::string& dir) {
                     // 50 MiB. The seed below is fixed, so the outcome is repeatable: these bytes
                     // hold no telemetry record, and the CSV has its caption line only.
                     ByteString bytes(50u << 20);
                     std::uint32_t s = 2463534242u;
                     for (auto& b : bytes) {
                       s ^= s << 13;
                       s ^= s >> 17;
                       s ^= s << 5;
                       b = static_cast<std::uint8_t>(s >> 24);
                     }
                     WriteFile(dir + "/random.kss", bytes);
                   },
                   {"csv", "@/random.kss"},
                   0,
                   "@/random.csv has been written\n",
                   "orvilex-cli: no telemetry records in @/random.kss\n",
                   [](const std::string& dir, const RunResult& r) {
                     // When a row has a check its out text is not compared, so the check has to
                     // look at the message itself, with dir in place of "@".
                     EXPECT_EQ(r.out, dir + "/random.csv has been written\n");
                     EXPECT_EQ(CountLines(ReadFile(dir + "/random.csv")), 1);
                   }});
  cases.push_back({"file_name_with_blanks_and_letters_beyond_ascii",
                   [](const std::string& dir) {
                     // The literal is split after \x9C because a hex escape takes in every hex
                     // digit that follows: the "be" of "ber" would otherwise become part of it.
                     ASSERT_TRUE(GoodLog().WriteTo(dir + "/\xC3\x9C"
                                                         "ber den Pass \xC3\xB1 08.kss"));
                   },
                   {"csv",
                    "@/\xC3\x9C"
                    "ber den Pass \xC3\xB1 08.kss"},
                   0,
                   "@/\xC3\x9C"
                   "ber den Pass \xC3\xB1 08.csv has been written\n",
                   "",
                   [](const std::string& dir, const RunResult& r) {
                     EXPECT_EQ(r.out, dir +
                                          "/\xC3\x9C"
                                          "ber den Pass \xC3\xB1 08.csv has been written\n");
                     const std::string csv = ReadFile(dir +
                                                      "/\xC3\x9C"
                                                      "ber den Pass \xC3\xB1 08.csv");
                     ASSERT_EQ(CountLines(csv), 2);
                     // Looks at the first value of the record line, right behind the caption's CR
                     // LF. The raw count 0x0ABC, 2748, is exported as 372.72. The ASSERT_EQ above
                     // guarantees that the CR LF is found.
                     EXPECT_EQ(csv.compare(csv.find("\r\n") + 2, 7, "372.72;"), 0);
                   }});
  cases.push_back(
      {"file_name_in_a_single_byte_code_page",
       [](const std::string& dir) { ASSERT_TRUE(GoodLog().WriteTo(dir + "/caf\xE9 log.kss")); },
       {"tlm", "@/caf\xE9 log.kss"},
       0,
       "@/caf\xE9 log.tlm has been written\n",
       "",
       [](const std::string& dir, const RunResult& r) {
         EXPECT_EQ(r.out, dir + "/caf\xE9 log.tlm has been written\n");
         EXPECT_EQ(CountLines(ReadFile(dir + "/caf\xE9 log.tlm")), 46);
       }});
  cases.push_back(
      {"output_directory_does_not_exist",
       good,
       {"csv", "-o", "@/nodir/out.csv", "@/good.kss"},
       1,
       "",
       "orvilex-cli: @/nodir/out.csv could not be written: No such file or directory\n"});
  cases.push_back({"output_file_is_a_directory",
                   [good](const std::string& dir) {
                     good(dir);
                     mkdir((dir + "/out.tlm").c_str(), 0755);
                   },
                   {"tlm", "-o", "@/out.tlm", "@/good.kss"},
                   1,
                   "",
                   "orvilex-cli: @/out.tlm could not be written: Is a directory\n",
                   [](const std::string& dir, const RunResult&) {
                     EXPECT_TRUE(std::filesystem::is_directory(dir + "/out.tlm"));
                     // An empty directory also shows that no temporary file was put inside it.
                     EXPECT_TRUE(std::filesystem::is_empty(dir + "/out.tlm"));
                   }});
  cases.push_back({"default_output_name_is_a_directory",
                   [good](const std::string& dir) {
                     good(dir);
                     mkdir((dir + "/good.csv").c_str(), 0755);
                   },
                   {"csv", "@/good.kss"},
                   1,
                   "",
                   "orvilex-cli: @/good.csv could not be written: Is a directory\n"});

  // A rewrite that fails part-way (the file size limit stops it) keeps the
  // old file byte for byte and leaves no temporary file behind.
  auto keepsOld = [](const std::string& name) {
    // Returns a check that runs after the tool has failed. The directory listing includes hidden
    // files, so a temporary file left behind fails it.
    return [name](const std::string& dir, const RunResult&) {
      EXPECT_EQ(ReadFile(dir + "/" + name), kOld);
      std::vector<std::string> expected{"good.kss", name};
      // "good.csv" sorts before "good.kss" but "r.tlm" after it, so the list is brought into the
      // order FilesIn uses.
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(FilesIn(dir), expected);
    };
  };
  auto goodAndOld = [good](const std::string& name) {
    return [good, name](const std::string& dir) {
      good(dir);
      WriteFile(dir + "/" + name, kOld);
    };
  };
  // The 200 at the end of the row is the file size limit in bytes. It is smaller than the export,
  // so a write fails with EFBIG, which is "File too large".
  cases.push_back({"failed_csv_rewrite_keeps_the_old_file",
                   goodAndOld("good.csv"),
                   {"csv", "@/good.kss"},
                   1,
                   "",
                   "orvilex-cli: @/good.csv could not be written: File too large\n",
                   keepsOld("good.csv"),
                   200});
  cases.push_back({"failed_tlm_rewrite_keeps_the_old_file",
                   goodAndOld("r.tlm"),
                   {"tlm", "-o", "@/r.tlm", "@/good.kss"},
                   1,
                   "",
                   "orvilex-cli: @/r.tlm could not be written: File too large\n",
                   keepsOld("r.tlm"),
                   200});
  // The same rewrite without the limit replaces the old bytes.
  cases.push_back({"csv_rewrite_replaces_the_old_file",
                   goodAndOld("good.csv"),
                   {"csv", "@/good.kss"},
                   0,
                   "@/good.csv has been written\n",
                   "",
                   [](const std::string& dir, const RunResult& r) {
                     EXPECT_EQ(r.out, dir + "/good.csv has been written\n");
                     const std::string csv = ReadFile(dir + "/good.csv");
                     EXPECT_EQ(CountLines(csv), 2);
                     EXPECT_EQ(csv.compare(csv.find("\r\n") + 2, 7, "372.72;"), 0);
                     EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"good.csv", "good.kss"}));
                   }});

  // A log that cannot be read is reported, the others are still decoded and
  // the export is named after the last file all the same.
  cases.push_back({"missing_file_still_names_the_export",
                   good,
                   {"csv", "@/missing.kss", "@/good.kss"},
                   1,
                   "@/missing.csv has been written\n",
                   "orvilex-cli: @/missing.kss: No such file or directory\n",
                   [](const std::string& dir, const RunResult&) {
                     // The export takes its name from missing.kss, the first argument, while the
                     // one record in it comes from good.kss.
                     const std::string csv = ReadFile(dir + "/missing.csv");
                     ASSERT_EQ(CountLines(csv), 2);
                     EXPECT_EQ(csv.compare(csv.find("\r\n") + 2, 7, "372.72;"), 0);
                   }});

  // Record numbers outside 1..Count: nothing is written.
  auto nothingWritten = [](const std::string& dir, const RunResult& r) {
    // A row with a check gets no comparison of its out text, so the empty output is tested here.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"good.kss"}));
  };
  cases.push_back({"record_zero",
                   good,
                   {"tlm", "--record", "0", "@/good.kss"},
                   2,
                   "",
                   "orvilex-cli: record 0 is outside 1..1\n",
                   nothingWritten});
  cases.push_back({"record_past_the_end",
                   good,
                   {"tlm", "--record", "2", "@/good.kss"},
                   2,
                   "",
                   "orvilex-cli: record 2 is outside 1..1\n",
                   nothingWritten});
  // "-1" is taken as the value of --record and not as an option of its own, so the message speaks
  // of the range.
  cases.push_back({"record_negative",
                   good,
                   {"tlm", "--record", "-1", "@/good.kss"},
                   2,
                   "",
                   "orvilex-cli: record -1 is outside 1..1\n",
                   nothingWritten});
  // No records because the only log could not be read: the file error is the cause.
  cases.push_back({"record_without_records",
                   [](const std::string& dir) { mkdir((dir + "/empty.d").c_str(), 0755); },
                   {"tlm", "@/empty.d"},
                   1,
                   "",
                   "orvilex-cli: @/empty.d: Is a directory\n"
                   "orvilex-cli: no input could be read; nothing was written\n"});

  // The data table and the line protocol: records without a reception time
  // (none yet, or a text that only looks like a date) stay in the table with
  // an empty time and are left out of the points, counted on stderr.
  auto timesOfAllKinds = [](const std::string& dir) {
    // Three records: one before any time stamp, one under a stamp with hour 25 and minute 61, and
    // one under a good stamp.
    KissLogWriter log;
    log.Telemetry({1})
        .TimeStampText("2014-09-08 25:61:00 UTC;1;2;3")
        .Telemetry({2})
        .TimeStampText(std::string(kStamp) + ";1;2;3")
        .Telemetry({3});
    ASSERT_TRUE(log.WriteTo(dir + "/t.kss"));
  };
  cases.push_back(
      {"table_records_without_reception_time",
       timesOfAllKinds,
       {"table", "-o", "-", "@/t.kss"},
       0,
       "",
       "",
       [](const std::string&, const RunResult& r) {
         // The caption line and three records.
         ASSERT_EQ(CountLines(r.out), 4);
         EXPECT_NE(r.out.find("\r\n1,,,0.0,0.0,0.0,"), std::string::npos);
         // The impossible time leaves the second column empty, but the stamp's text and its three
         // numbers are kept. Record 1, which has no stamp at all, shows zeros for those numbers.
         EXPECT_NE(r.out.find("\r\n2,,2014-09-08 25:61:00 UTC,1.0,2.0,3.0,"), std::string::npos);
         EXPECT_NE(r.out.find("\r\n3,2014-09-08T10:21:33.120Z,2014-09-08 10:21:33.120 UTC,"),
                   std::string::npos);
       }});
  cases.push_back({"influx_records_without_reception_time",
                   timesOfAllKinds,
                   {"influx", "-o", "-", "@/t.kss"},
                   0,
                   "",
                   "orvilex-cli: 2 records without a reception time were left out\n",
                   [](const std::string&, const RunResult& r) {
                     // rfind with position 0 tests for a prefix. The point is tagged with the
                     // log's file name.
                     EXPECT_EQ(r.out.rfind("# DML\ndavezo,source=t.kss _x_solar_cell1_curr=", 0),
                               0u);
                     // One line feed for the "# DML" line and one for the single point that has a
                     // time.
                     EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
                     // A blank, 19 digits and the line feed are 21 characters. The number is
                     // 2014-09-08 10:21:33.120 UTC in nanoseconds since 1970, that is 1410171693
                     // seconds and 120 milliseconds.
                     EXPECT_EQ(r.out.substr(r.out.size() - 21), " 1410171693120000000\n");
                   }});
  cases.push_back(
      {"table_output_directory_does_not_exist",
       good,
       {"table", "-o", "@/nodir/out.data.csv", "@/good.kss"},
       1,
       "",
       "orvilex-cli: @/nodir/out.data.csv could not be written: No such file or directory\n"});
  cases.push_back({"influx_default_output_name_is_a_directory",
                   [good](const std::string& dir) {
                     good(dir);
                     mkdir((dir + "/good.lp").c_str(), 0755);
                   },
                   {"influx", "@/good.kss"},
                   1,
                   "",
                   "orvilex-cli: @/good.lp could not be written: Is a directory\n"});
  cases.push_back({"failed_table_rewrite_keeps_the_old_file",
                   goodAndOld("good.data.csv"),
                   {"table", "@/good.kss"},
                   1,
                   "",
                   "orvilex-cli: @/good.data.csv could not be written: File too large\n",
                   keepsOld("good.data.csv"),
                   200});
  cases.push_back({"failed_influx_rewrite_keeps_the_old_file",
                   goodAndOld("good.lp"),
                   {"influx", "@/good.kss"},
                   1,
                   "",
                   "orvilex-cli: @/good.lp could not be written: File too large\n",
                   keepsOld("good.lp"),
                   200});

  // Usage errors: the message, then the usage text; exit status 2, nothing written.
  auto usage = [](const char* name, std::vector<std::string> args, const std::string& message) {
    BadInputCase c{name, nullptr, std::move(args), 2, "", "orvilex-cli: " + message + "\n"};
    c.usageFollows = true;
    return c;
  };
  cases.push_back(usage("usage_no_arguments", {}, "no command given"));
  cases.push_back(usage("usage_unknown_command", {"plot", "x.kss"}, "unknown command \"plot\""));
  cases.push_back(usage("usage_no_file", {"csv"}, "no log file given"));
  cases.push_back(
      usage("usage_record_without_number", {"tlm", "--record"}, "--record needs a whole number"));
  cases.push_back(usage("usage_record_not_a_number", {"tlm", "--record", "abc", "x.kss"},
                        "--record needs a whole number"));
  // 20 nines exceed the largest unsigned 64-bit number, about 1.8e19. The value is refused as a
  // number, neither wrapped round nor reported as out of range.
  cases.push_back(usage("usage_record_too_large",
                        {"tlm", "--record", "99999999999999999999", "x.kss"},
                        "--record needs a whole number"));
  cases.push_back(
      usage("usage_output_without_name", {"csv", "x.kss", "-o"}, "-o needs a file name"));
  cases.push_back(
      usage("usage_unknown_option", {"csv", "--bogus", "x.kss"}, "unknown option \"--bogus\""));
  // --record belongs to tlm, and -o in a later row to the commands that write files; given to
  // another command they are unknown options.
  cases.push_back(usage("usage_record_for_csv", {"csv", "--record", "2", "x.kss"},
                        "unknown option \"--record\""));
  cases.push_back(
      usage("usage_output_for_raw", {"raw", "-o", "out.raw", "x.kss"}, "unknown option \"-o\""));
  cases.push_back(usage("usage_measurement_without_name", {"influx", "x.kss", "--measurement"},
                        "--measurement needs a name"));
  cases.push_back(usage("usage_measurement_empty", {"influx", "--measurement", "", "x.kss"},
                        "--measurement: the measurement name is empty"));
  cases.push_back(usage("usage_measurement_comment",
                        {"influx", "--measurement", "#davezo", "x.kss"},
                        "--measurement: a measurement name cannot start with \"#\""));
  cases.push_back(usage("usage_measurement_two_lines", {"influx", "--measurement", "a\nb", "x.kss"},
                        "--measurement: a measurement name cannot hold control characters"));
  // The C++ literal stands for a, backslash, blank, b.
  cases.push_back(usage("usage_measurement_backslash_before_blank",
                        {"influx", "--measurement", "a\\ b", "x.kss"},
                        "--measurement: a measurement name cannot have a backslash at its end "
                        "or before a blank or a comma"));
  cases.push_back(usage("usage_database_with_colon", {"influx", "--database", "a:b", "x.kss"},
                        "--database: a database name cannot hold \":\""));
  cases.push_back(usage("usage_measurement_for_table", {"table", "--measurement", "m", "x.kss"},
                        "unknown option \"--measurement\""));

  // --- where exports may go -------------------------------------------------

  auto isRegular = [](const std::string& path) {
    // lstat looks at the path itself, so a link still in place does not count as regular even when
    // it leads to a regular file. The other helper uses stat and follows links.
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  };
  auto isCharacterDevice = [](const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
  };
  // A link at the default name is replaced by the export, never followed
  // into what it names (a device, another file).
  cases.push_back({"link_to_a_device_at_the_default_name_is_replaced",
                   [good](const std::string& dir) {
                     good(dir);
                     ASSERT_EQ(symlink("/dev/null", (dir + "/good.csv").c_str()), 0);
                   },
                   {"csv", "@/good.kss"},
                   0,
                   "@/good.csv has been written\n",
                   "",
                   [isRegular, isCharacterDevice](const std::string& dir, const RunResult&) {
                     EXPECT_TRUE(isRegular(dir + "/good.csv"));
                     EXPECT_EQ(CountLines(ReadFile(dir + "/good.csv")), 2);
                     // Had the export been renamed onto the link's target, /dev/null would now be
                     // a plain file.
                     EXPECT_TRUE(isCharacterDevice("/dev/null"));
                   }});
  cases.push_back({"link_to_another_file_at_the_default_name_is_replaced",
                   [good](const std::string& dir) {
                     good(dir);
                     WriteFile(dir + "/other.txt", kOld);
                     // The target is relative, so it resolves next to the link and names other.txt
                     // in the test's directory.
                     ASSERT_EQ(symlink("other.txt", (dir + "/good.tlm").c_str()), 0);
                   },
                   {"tlm", "@/good.kss"},
                   0,
                   "@/good.tlm has been written\n",
                   "",
                   [isRegular](const std::string& dir, const RunResult&) {
                     EXPECT_TRUE(isRegular(dir + "/good.tlm"));
                     EXPECT_EQ(CountLines(ReadFile(dir + "/good.tlm")), 46);
                     EXPECT_EQ(ReadFile(dir + "/other.txt"), kOld);
                   }});
  // A device named as the output is written in place.
  cases.push_back({"dev_null_named_as_the_output",
                   good,
                   {"csv", "-o", "/dev/null", "@/good.kss"},
                   0,
                   "/dev/null has been written\n",
                   "",
                   [isCharacterDevice](const std::string&, const RunResult& r) {
                     EXPECT_EQ(r.out, "/dev/null has been written\n");
                     // The device has to be written through its own name: replacing it by a
                     // renamed temporary file would leave a plain file here.
                     EXPECT_TRUE(isCharacterDevice("/dev/null"));
                   }});
  // /dev/stdout is standard output, as "-" is: no file, no message.
  cases.push_back({"dev_stdout_named_as_the_output",
                   good,
                   {"csv", "-o", "/dev/stdout", "@/good.kss"},
                   0,
                   "",
                   "",
                   [](const std::string& dir, const RunResult& r) {
                     // The CSV itself arrives on the pipe. A message would get mixed into it,
                     // hence the search for its words below.
                     EXPECT_EQ(CountLines(r.out), 2);
                     EXPECT_EQ(r.out.find("has been written"), std::string::npos);
                     EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"good.kss"}));
                   }});
  // No input could be read: the export of an earlier run stays.
  cases.push_back({"missing_input_keeps_the_earlier_export",
                   [](const std::string& dir) { WriteFile(dir + "/pass.csv", kOld); },
                   {"csv", "@/pass.kss"},
                   1,
                   "",
                   "orvilex-cli: @/pass.kss: No such file or directory\n"
                   "orvilex-cli: no input could be read; nothing was written\n",
                   [](const std::string& dir, const RunResult& r) {
                     EXPECT_EQ(r.out, "");
                     EXPECT_EQ(ReadFile(dir + "/pass.csv"), kOld);
                     // Nothing but the earlier export was there before, and nothing is added: the
                     // listing has the old name alone.
                     EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"pass.csv"}));
                   }});
  // An export never replaces a file of the load, whatever name reaches it.
  auto inputKept = [](const std::string& name) {
    // Compares the log with copy.kss, which logNamed wrote with the same content, so equal bytes
    // mean that the log was not overwritten.
    return [name](const std::string& dir, const RunResult& r) {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(ReadFile(dir + "/" + name), ReadFile(dir + "/copy.kss"));
      EXPECT_EQ(CountLines(ReadFile(dir + "/" + name)), 0);  // still the KISS log
    };
  };
  auto logNamed = [](const std::string& name) {
    // Writes the same log twice: under the name the row is about, and as copy.kss for the checks
    // to compare with.
    return [name](const std::string& dir) {
      ASSERT_TRUE(GoodLog().WriteTo(dir + "/" + name));
      ASSERT_TRUE(GoodLog().WriteTo(dir + "/copy.kss"));
    };
  };
  // The default name of a log that is itself a .tlm (or a SatNOGS frames
  // table "x.csv" and its CSV table) moves aside to a free name.
  cases.push_back({"listing_named_after_a_log_that_is_a_tlm_file",
                   logNamed("pass.tlm"),
                   {"tlm", "@/pass.tlm"},
                   0,
                   "@/pass_1.tlm has been written\n",
                   "",
                   [](const std::string& dir, const RunResult& r) {
                     EXPECT_EQ(r.out, dir + "/pass_1.tlm has been written\n");
                     // The log keeps its bytes although the default name of its listing would be
                     // its own; the listing goes to pass_1.tlm instead.
                     EXPECT_EQ(ReadFile(dir + "/pass.tlm"), ReadFile(dir + "/copy.kss"));
                     EXPECT_EQ(CountLines(ReadFile(dir + "/pass_1.tlm")), 46);
                   }});
  cases.push_back({"output_named_as_the_input",
                   logNamed("log.kss"),
                   {"csv", "-o", "@/log.kss", "@/log.kss"},
                   1,
                   "",
                   "orvilex-cli: @/log.kss is an input file; nothing was written\n",
                   inputKept("log.kss")});
  // log.kss is the second input here, so comparing the output with the first input alone would not
  // catch it.
  cases.push_back({"output_reaching_the_input_by_another_name",
                   [logNamed](const std::string& dir) {
                     logNamed("log.kss")(dir);
                     // sub has to exist, or the system could not resolve "sub/../log.kss" at all.
                     // The spelling differs from the input's, so comparing the two paths as text
                     // would not match.
                     mkdir((dir + "/sub").c_str(), 0755);
                   },
                   {"csv", "-o", "@/sub/../log.kss", "@/copy.kss", "@/log.kss"},
                   1,
                   "",
                   "orvilex-cli: @/sub/../log.kss is an input file; nothing was written\n",
                   inputKept("log.kss")});
  // A file name as long as the file system allows (255 bytes) is exported.
  const std::string longName(251, 'n');
  cases.push_back({"file_name_of_255_bytes",
                   [longName](const std::string& dir) {
                     ASSERT_TRUE(GoodLog().WriteTo(dir + "/" + longName + ".kss"));
                   },
                   {"csv", "@/" + longName + ".kss"},
                   0,
                   "@/" + longName + ".csv has been written\n",
                   ""});
  // The temporary file of a write that was killed is removed by the next
  // write of the same file; one that is still being written (locked) and
  // those of other files stay.
  cases.push_back(
      {"leftover_of_a_killed_write_is_removed_by_the_next_one",
       [good](const std::string& dir) {
         good(dir);
         // Three leftovers that differ in one respect each: an abandoned one of good.csv, one of
         // good.csv that gets locked below, and one that belongs to other.csv. Only the first may
         // disappear.
         WriteFile(dir + "/" + orvilex::TemporaryFilePrefix("good.csv") + "dead01", kOld);
         WriteFile(dir + "/" + orvilex::TemporaryFilePrefix("good.csv") + "live01", kOld);
         WriteFile(dir + "/" + orvilex::TemporaryFilePrefix("other.csv") + "dead02", kOld);
         // A writer that is still at work holds the lock of its file.
         static int liveFd = -1;
         // The descriptor is static because the lock must outlast this setup and hold while the
         // tool runs. When the test is repeated in one process, the descriptor of the round before
         // is closed here.
         if (liveFd >= 0) close(liveFd);
         liveFd = open((dir + "/" + orvilex::TemporaryFilePrefix("good.csv") + "live01").c_str(),
                       O_RDONLY | O_CLOEXEC);
         ASSERT_GE(liveFd, 0);
         // An flock lock belongs to the open file, not to the process. O_CLOEXEC drops the tool's
         // inherited copy at exec, and the lock stays held through the test program's own
         // descriptor.
         ASSERT_EQ(flock(liveFd, LOCK_EX), 0);
       },
       {"csv", "@/good.kss"},
       0,
       "@/good.csv has been written\n",
       "",
       [](const std::string& dir, const RunResult&) {
         std::vector<std::string> expected{"good.csv", "good.kss",
                                           orvilex::TemporaryFilePrefix("good.csv") + "live01",
                                           orvilex::TemporaryFilePrefix("other.csv") + "dead02"};
         std::sort(expected.begin(), expected.end());
         EXPECT_EQ(FilesIn(dir), expected);
       }});

  // --- inputs that are not plain files ---------------------------------------

  // A FIFO would block the open and every read: refused at once.
  cases.push_back(
      {"fifo_as_input",
       [](const std::string& dir) { ASSERT_EQ(mkfifo((dir + "/live.kss").c_str(), 0644), 0); },
       {"raw", "@/live.kss"},
       1,
       "",
       "orvilex-cli: @/live.kss: not a regular file\n"});
  // A character device the user names is read.
  cases.push_back({"character_device_as_input",
                   nullptr,
                   {"raw", "/dev/null"},
                   0,
                   "",
                   "orvilex-cli: no telemetry records in /dev/null\n"});
  // A CR LF inside a time-stamp text does not split the raw log line.
  cases.push_back({"control_characters_in_a_time_stamp",
                   [](const std::string& dir) {
                     KissLogWriter log;
                     // In the expected line CR, LF and tab have each become one "?", and the part
                     // from ";" on is not shown.
                     log.TimeStampText("2014-09-08 10:21:33.120\r\nUTC\t;1").Telemetry({0x0ABC});
                     ASSERT_TRUE(log.WriteTo(dir + "/s.kss"));
                   },
                   {"raw", "@/s.kss"},
                   0,
                   "2014-09-08 10:21:33.120??UTC?: 0A BC " + Repeat("00 ", 167) + "\r\n",
                   ""});

  // --- standard output that cannot be written ---------------------------------

  cases.push_back({"help_to_a_full_standard_output",
                   nullptr,
                   {"--help"},
                   1,
                   "",
                   "orvilex-cli: standard output could not be written: No space left on device\n",
                   nullptr,
                   0,
                   "/dev/full"});
  // Each write to /dev/full fails with ENOSPC, so the tool cannot print that the file has been
  // written.
  cases.push_back({"message_to_a_full_standard_output",
                   good,
                   {"csv", "@/good.kss"},
                   1,
                   "",
                   "orvilex-cli: standard output could not be written: No space left on device\n",
                   [](const std::string& dir, const RunResult&) {
                     // The CSV is complete all the same: the status 1 comes from the lost message
                     // alone.
                     EXPECT_EQ(CountLines(ReadFile(dir + "/good.csv")), 2);
                   },
                   0,
                   "/dev/full"});

  AddSatnogsCases(cases);
  return cases;
}

// Gives each row a new directory of its own, so that the checks can compare the full list of files
// in it and no row sees what another left.
class BadInputTest : public ::testing::TestWithParam<BadInputCase> {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvilex-bad-input-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer. dir_ is set only after it
    // succeeded; TearDown then has nothing to remove when it failed.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // With an error_code remove_all does not throw on a file system error, so trouble in the
    // cleanup does not fail a test.
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  std::string dir_;
};

TEST_P(BadInputTest, ExitsWithTheExpectedStatusAndOutput) {
  const BadInputCase& c = GetParam();
  if (c.setup) {
    c.setup(dir_);
    // An ASSERT that fails in the setup leaves just the setup function. Without this the tool
    // would run on incomplete files and report a second, misleading failure.
    if (HasFatalFailure()) return;
  }
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(Expand(a, dir_));
  const RunResult r = RunCli(args, c.fileSizeLimit, c.stdoutTo);
  // The time-out is tested before exited, since a run killed at the deadline would otherwise be
  // reported as ended by a signal.
  ASSERT_FALSE(r.timedOut) << "orvilex-cli did not finish within " << kTimeLimitSeconds << " s";
  ASSERT_TRUE(r.exited) << "orvilex-cli was ended by signal " << r.signal << "\n" << r.err;
  EXPECT_EQ(r.status, c.status) << r.err;
  std::string err = Expand(c.err, dir_);
  if (c.usageFollows) {
    ASSERT_FALSE(UsageText().empty()) << "orvilex-cli --help printed nothing";
    err += UsageText();
  }
  EXPECT_EQ(r.err, err);
  if (c.check) {
    c.check(dir_, r);
  } else {
    EXPECT_EQ(r.out, Expand(c.out, dir_));
  }
#if !defined(__SANITIZE_ADDRESS__)
  // Not under AddressSanitizer, whose shadow memory is not the program's.
  if (!c.peakWithin.empty()) {
    const auto size = std::filesystem::file_size(dir_ + "/" + c.peakWithin);
    // For the page of about 1.07e9 bytes the bound below comes to 1.4 * 1.07e9 + 64e6, about
    // 1.57e9 bytes. The fixed part covers what the program needs whatever the size of the file.
    const double peak = static_cast<double>(r.peakKilobytes) * 1024;
    std::printf("peak resident memory %.0f MB for a file of %.0f MB\n", peak / 1e6, size / 1e6);
    // The text of a JSON page is held once, with simdjson's index of its tokens.
    EXPECT_LE(peak, 1.4 * static_cast<double>(size) + 64e6);
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Cli, BadInputTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BadInputCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__)
// gcc defines a macro under AddressSanitizer, while clang can be asked through __has_feature. That
// question stands in an #if of its own, because a preprocessor that lacks __has_feature could not
// parse it even behind a defined() test on the same line.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// A directory with a log of 100 000 records (about 19 MB; its CSV about
// 60 MB), made once for the tests below.
class LargeLogTest : public ::testing::Test {
 protected:
  // Runs once for all tests of the class, which therefore share pass.kss and must leave it alone.
  // Building the log anew for each test would be slow.
  static void SetUpTestSuite() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvilex-large-log-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    KissLogWriter log;
    log.TimeStampText(std::string(kStamp) + ";1;2;3");
    // The mask keeps a count within 12 bits: record 4096 starts again at 0. All records follow the
    // one time stamp at the head of the log.
    for (int i = 0; i < 100000; ++i) log.Telemetry({static_cast<std::uint16_t>(i & 0x0FFF)});
    ASSERT_TRUE(log.WriteTo(dir_ + "/pass.kss"));
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // Runs before each test and puts the old CSV back, because a test may end with a complete new
  // one in its place.
  void SetUp() override { WriteFile(dir_ + "/pass.csv", kOld); }
  static std::string dir_;
};
std::string LargeLogTest::dir_;

// SIGINT, SIGTERM or SIGHUP while the CSV is being written: the program ends
// by the signal, the temporary file is gone and the old CSV is kept.
TEST_F(LargeLogTest, InterruptedExportLeavesNoTemporaryFile) {
  // The three rounds use the same directory. The checks at the end of a round, old CSV in place
  // and no other file, are also what the next round starts from.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      // As a shell's background job would, the signals may arrive ignored.
      for (const int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
      execl(ORVILEX_CLI, ORVILEX_CLI, "csv", (dir_ + "/pass.kss").c_str(), nullptr);
      _exit(127);
    }
    // Waits until the temporary file is there, then sends the signal.
    bool seen = false;
    int wstatus = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(kTimeLimitSeconds);
    // The directory is polled for a hidden file as the sign that the export has begun. The log is
    // large so that the write lasts long enough for the signal to arrive in the middle of it.
    while (!seen && std::chrono::steady_clock::now() < deadline) {
      for (const std::string& name : FilesIn(dir_)) {
        if (name[0] == '.') seen = true;  // a hidden temporary file
      }
      if (seen) {
        kill(pid, sig);
        break;
      }
      // WNOHANG makes this a look and not a wait. A tool that has already ended leaves seen false,
      // and the assertion below says so instead of blaming the signal handling.
      if (waitpid(pid, &wstatus, WNOHANG) == pid) break;  // finished before it was seen
      usleep(200);
    }
    if (!seen) {
      kill(pid, SIGKILL);
    }
    if (seen) waitpid(pid, &wstatus, 0);
    ASSERT_TRUE(seen) << "the write was over before its temporary file was seen";
    // The wait status has to name the signal itself. A tool that cleaned up and then called exit,
    // with whatever status, would not pass, as its caller could not tell that it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == sig) << wstatus;
    EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"pass.csv", "pass.kss"}));
    EXPECT_EQ(ReadFile(dir_ + "/pass.csv"), kOld);
  }
}

// Under a tight address-space limit (threads cannot get their stacks, blocks
// cannot be mapped) the CSV is either written complete or memory is reported
// as short with status 1 and the old file kept; the program never dies of
// an uncaught exception.
TEST_F(LargeLogTest, TightAddressSpaceNeverEndsTheProgram) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  const RunResult r = RunCli({"csv", dir_ + "/pass.kss"}, 0, "", [] {
    // 64 MiB, for soft and hard limit alike. The lambda runs between fork and execve, so the limit
    // holds for the tool and not for the test program.
    rlimit limit{64u << 20, 64u << 20};
    setrlimit(RLIMIT_AS, &limit);
  });
  ASSERT_FALSE(r.timedOut);
  ASSERT_TRUE(r.exited) << "ended by signal " << r.signal << "\n" << r.err;
  // Which way it goes depends on the machine, so both ends are accepted, but nothing between them:
  // a complete CSV of one caption line and 100000 records, or the message with the old file
  // untouched.
  if (r.status == 0) {
    EXPECT_EQ(CountLines(ReadFile(dir_ + "/pass.csv")), 100001);
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("out of memory"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir_ + "/pass.csv"), kOld);
  }
}

}  // namespace

#include <sched.h>
#include <sys/mount.h>

namespace {

// What an lstat of path says it is, in one letter: l link, f file, - none.
char KindOf(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return '-';
  // The '?' stands for whatever else exists there, such as a device or a directory.
  return S_ISLNK(info.st_mode) ? 'l' : S_ISREG(info.st_mode) ? 'f' : '?';
}

// In a mount namespace of its own with a fresh /dev (root only): -o
// /dev/stdout with standard output redirected to a file writes the file and
// leaves the link /dev/stdout as it was, and a file in /dev named with -o is
// written in place, never replaced by a rename.
TEST(DevDirectoryTest, NamedOutputsInDevAreWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvilex-dev-XXXXXX";
  ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
  const std::string dir = pattern;
  ASSERT_TRUE(GoodLog().WriteTo(dir + "/good.kss"));
  const std::string redirected = dir + "/out.txt";
  // RunCli opens the file for standard output without creating it, so it has to be there first.
  WriteFile(redirected, "");

  // The runs happen in a forked child, where a failed gtest assertion would not reach this
  // process. The child therefore sends its findings as text through this pipe and the parent
  // compares them.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(report[0]);
    // The negation makes use of write's result, which some compilers would otherwise warn about
    // even with the cast to void.
    auto say = [&](const std::string& text) { (void)!write(report[1], text.data(), text.size()); };
    // The order matters. The process first gets its own mount namespace, then makes all mounts in
    // it private, so that the empty tmpfs put over /dev next does not spread to the rest of the
    // system. If any step is not permitted, the test is skipped.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/dev", "tmpfs", 0, nullptr) != 0 ||
        symlink("/proc/self/fd/1", "/dev/stdout") != 0) {
      say("skip");
      _exit(0);
    }
    WriteFile("/dev/named.csv", kOld);
    // Taken after the old file was written and before the tool runs. Writing in place keeps the
    // inode number, while a temporary file renamed onto the name would bring another one.
    struct stat before {};
    stat("/dev/named.csv", &before);
    const RunResult toStdout =
        RunCli({"csv", "-o", "/dev/stdout", dir + "/good.kss"}, 0, redirected);
    const RunResult toDev = RunCli({"csv", "-o", "/dev/named.csv", dir + "/good.kss"});
    struct stat after {};
    stat("/dev/named.csv", &after);
    // In order: the two exit statuses, the kinds of the two paths, whether the inode stayed, and
    // the number of lines in the named file.
    say(std::to_string(toStdout.status) + " " + std::to_string(toDev.status) + " " +
        KindOf("/dev/stdout") + KindOf("/dev/named.csv") + " " +
        (before.st_ino == after.st_ino ? "same" : "renamed") + " " +
        std::to_string(CountLines(ReadFile("/dev/named.csv"))));
    // Nothing has to be unmounted: the namespace and its /dev go away with the last process in it.
    _exit(0);
  }
  // As long as the parent held a write end itself, the read loop below would wait for ever after
  // the child's last word.
  close(report[1]);
  std::string said;
  char buffer[256];
  ssize_t n;
  while ((n = read(report[0], buffer, sizeof buffer)) > 0)
    said.append(buffer, static_cast<std::size_t>(n));
  close(report[0]);
  waitpid(pid, nullptr, 0);
  // Read before the directory is removed. The removal in turn comes before GTEST_SKIP, which
  // returns from the test.
  const std::string csv = ReadFile(redirected);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (said == "skip") GTEST_SKIP() << "no mount namespace here";
  // Both runs ended with 0, /dev/stdout is still a link, named.csv is a plain file with its old
  // inode, and it holds the caption line and one record.
  EXPECT_EQ(said, "0 0 lf same 2");
  EXPECT_EQ(CountLines(csv), 2);  // the CSV went where standard output went
}

}  // namespace
