#pragma once
// Writing export files safely: the bytes go to a temporary file beside the
// target, which is renamed over the target only when everything was written,
// so a failed write never damages an existing file.
//
// Temporary files are named ".orvilex-<8 hex digits of the target's name>-"
// and six more characters, short enough for any target name, and are locked
// while they are written. One left by a process that was killed is removed
// the next time the same file is written; SIGINT, SIGTERM and SIGHUP remove
// those of writes in progress (RemoveTemporaryFilesOnSignals).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "util/file_identity.h"
#include "util/status.h"

namespace orvilex {

// Where writers put their bytes.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(const char* data, std::size_t size) = 0;
  void Write(const std::string& s) { Write(s.data(), s.size()); }
};

class StringSink : public ByteSink {
 public:
  void Write(const char* data, std::size_t size) override { text.append(data, size); }
  using ByteSink::Write;
  std::string text;
};

// Buffered writes to a stdio stream; remembers the first error.
class StreamSink : public ByteSink {
 public:
  explicit StreamSink(std::FILE* stream);
  ~StreamSink() override;
  void Write(const char* data, std::size_t size) override;
  using ByteSink::Write;
  // Writes out what is buffered; false when any write failed.
  bool Flush();
  bool Failed() const { return failed_; }
  int ErrorNumber() const { return errno_; }

 private:
  std::FILE* stream_;
  std::string buffer_;
  bool failed_ = false;
  int errno_ = 0;
};

struct WriteOptions {
  // The user named the path as the output (orvilex-cli -o). Only then is a
  // device or a pipe there (/dev/null, a terminal) written in place; any
  // other target is a regular file written beside and renamed over the old
  // one, and a symbolic link at the path is replaced, never followed.
  bool ExplicitlyNamed = false;
  // Files that must not be written over, by identity: the inputs of the
  // current load. Writing over one fails with kIsAnInputFile.
  std::vector<FileIdentity> Inputs;
  // Called after every block written (about 1 MiB) with the bytes written
  // so far; returning false abandons the write with kWriteAbandoned.
  std::function<bool(std::uint64_t bytes)> Progress;
};

// What produce may throw to give the write up: the old file stays and the
// write fails with kWriteAbandoned.
struct AbandonWrite {};

// Reasons of WriteFileAtomically's failures that callers tell apart.
extern const char kIsAnInputFile[];   // "is an input file"
extern const char kWriteAbandoned[];  // Progress returned false, or produce gave up

// Writes path atomically with what produce() puts into the sink. On failure
// the reason is returned, an existing file is left as it was and the
// temporary file is removed (also when produce throws).
Status WriteFileAtomically(const std::string& path, const std::function<void(ByteSink&)>& produce);
Status WriteFileAtomically(const std::string& path, const std::function<void(ByteSink&)>& produce,
                           const WriteOptions& options);

// The name prefix of the temporary files for target (".orvilex-1a2b3c4d-").
std::string TemporaryFilePrefix(const std::string& target);

// Removes the temporary files of the writes in progress. Safe to call from
// a signal handler.
void RemovePendingTemporaryFiles();

// Handlers for SIGINT, SIGTERM and SIGHUP that remove the temporary files
// of writes in progress and then end the process as the signal would have.
// A signal that is ignored (nohup) stays ignored. Calling it again does
// nothing.
void RemoveTemporaryFilesOnSignals();

}  // namespace orvilex
