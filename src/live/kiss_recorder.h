#pragma once
// The recording of a listening session: a KISS log file that every frame is
// appended to as it arrives. The file is opened for appending (never
// truncated); every Append goes to the file at once, in one write, and what
// was written is flushed to the disk (fdatasync) at the latest about a
// second later. A write or flush that fails is reported, and the recorder
// takes nothing more, so a recording is never silently short.

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/status.h"

namespace orvilex {

class KissRecorder {
 public:
  // Written bytes wait at most this long for their flush, with Tick called
  // at least every kTickMs.
  static constexpr std::int64_t kSyncDelayMs = 750;
  static constexpr int kTickMs = 250;
  static_assert(kSyncDelayMs + kTickMs <= 1000, "a byte waits at most a second to be flushed");

  KissRecorder() = default;
  ~KissRecorder();
  KissRecorder(const KissRecorder&) = delete;
  KissRecorder& operator=(const KissRecorder&) = delete;

  // Opens (or creates) path for appending. Failure: "<path>: <reason>".
  Status Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  // The file was empty (or new) when it was opened.
  bool StartedEmpty() const { return startedEmpty_; }

  // Writes the bytes at the end of the file. nowMs is any steady clock in
  // milliseconds; it decides when the next flush is due.
  Status Append(const std::uint8_t* data, std::size_t size, std::int64_t nowMs);
  // Flushes what was written when its flush is due.
  Status Tick(std::int64_t nowMs);
  // Flushes and closes; a recorder that is not open gives success.
  Status Close();

  std::uint64_t BytesWritten() const { return bytesWritten_; }
  std::uint64_t Syncs() const { return syncs_; }

 private:
  Status Fail(int error);
  Status Sync();

  int fd_ = -1;
  std::string path_;
  bool startedEmpty_ = false;
  bool failed_ = false;
  bool dirty_ = false;             // written since the last flush
  std::int64_t dirtySinceMs_ = 0;  // when the oldest unflushed bytes were written
  std::uint64_t bytesWritten_ = 0;
  std::uint64_t syncs_ = 0;
};

}  // namespace orvilex
