#pragma once
// Writing export files safely: the bytes go to a temporary file beside the
// target, which is renamed over the target only when everything was written,
// so a failed write never damages an existing file.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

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

// Writes path atomically with what produce() puts into the sink. On failure
// the reason is returned, an existing file is left as it was and the
// temporary file is removed.
Status WriteFileAtomically(const std::string& path,
                           const std::function<void(ByteSink&)>& produce);

}  // namespace orvilex
