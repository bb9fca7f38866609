#include "export/file_writer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/paths.h"

namespace orvilex {
namespace {
constexpr std::size_t kSinkBuffer = 1 << 20;
}

StreamSink::StreamSink(std::FILE* stream) : stream_(stream) { buffer_.reserve(kSinkBuffer); }

StreamSink::~StreamSink() { Flush(); }

void StreamSink::Write(const char* data, std::size_t size) {
  if (failed_) return;
  if (buffer_.size() + size > kSinkBuffer) {
    Flush();
    if (size > kSinkBuffer) {
      if (std::fwrite(data, 1, size, stream_) != size) {
        failed_ = true;
        errno_ = errno ? errno : EIO;
      }
      return;
    }
  }
  buffer_.append(data, size);
}

bool StreamSink::Flush() {
  if (!failed_ && !buffer_.empty()) {
    errno = 0;
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), stream_) != buffer_.size()) {
      failed_ = true;
      errno_ = errno ? errno : EIO;
    }
  }
  buffer_.clear();
  if (!failed_ && std::fflush(stream_) != 0) {
    failed_ = true;
    errno_ = errno ? errno : EIO;
  }
  return !failed_;
}

Status WriteFileAtomically(const std::string& path,
                           const std::function<void(ByteSink&)>& produce) {
  auto fail = [](int err) { return Status::Failure(std::strerror(err)); };
  if (path.empty() || path.back() == '/') return fail(EISDIR);
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) return fail(EISDIR);
  if (exists && !S_ISREG(target.st_mode)) {
    // A device or a pipe (/dev/null, /dev/stdout) cannot be replaced by a
    // rename; it is written in place.
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (!stream) return fail(errno);
    int err = 0;
    {
      StreamSink sink(stream);
      produce(sink);
      if (!sink.Flush()) err = sink.ErrorNumber();
    }
    if (std::fclose(stream) != 0 && err == 0) err = errno ? errno : EIO;
    return err == 0 ? Status::Success() : fail(err);
  }

  // The temporary file sits beside the target so that the rename is atomic.
  std::string temporary = DirectoryOf(path) + "." + FileNameOf(path) + ".XXXXXX";
  const int fd = ::mkstemp(&temporary[0]);
  if (fd < 0) return fail(errno);

  // The new file gets the old file's permissions, or the usual ones for a new file.
  mode_t mode;
  if (exists) {
    mode = target.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);

  std::FILE* stream = ::fdopen(fd, "wb");
  if (!stream) {
    const int err = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return fail(err);
  }
  int err = 0;
  {
    StreamSink sink(stream);
    produce(sink);
    if (!sink.Flush()) err = sink.ErrorNumber();
  }
  if (err == 0 && ::fsync(fileno(stream)) != 0 && errno != EINVAL) err = errno;
  if (std::fclose(stream) != 0 && err == 0) err = errno ? errno : EIO;
  if (err == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temporary.c_str());
    return fail(err);
  }
  return Status::Success();
}

}  // namespace orvilex
