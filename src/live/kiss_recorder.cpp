#include "live/kiss_recorder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvilex {

KissRecorder::~KissRecorder() { Close(); }

Status KissRecorder::Open(const std::string& path) {
  Close();
  path_ = path;
  failed_ = false;
  dirty_ = false;
  bytesWritten_ = 0;
  syncs_ = 0;
  // O_NONBLOCK: a FIFO without a reader fails at once instead of blocking
  // the caller; writes are blocking again afterwards.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return Status::Failure(path + ": " + std::strerror(errno));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return Status::Failure(path + ": " + std::strerror(error));
  }
  fd_ = fd;
  // Only an empty regular file is known to leave a reader in its start state.
  startedEmpty_ = S_ISREG(info.st_mode) && info.st_size == 0;
  return Status::Success();
}

Status KissRecorder::Fail(int error) {
  failed_ = true;
  return Status::Failure(path_ + ": " + std::strerror(error));
}

Status KissRecorder::Append(const std::uint8_t* data, std::size_t size, std::int64_t nowMs) {
  if (fd_ < 0 || failed_) {
    return Status::Failure(path_ + ": " + (failed_ ? "an earlier write failed" : "not open"));
  }
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (n == 0) return Fail(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  bytesWritten_ += size;
  if (!dirty_) {
    dirty_ = true;
    dirtySinceMs_ = nowMs;
  }
  return Tick(nowMs);
}

Status KissRecorder::Tick(std::int64_t nowMs) {
  if (fd_ < 0 || failed_ || !dirty_ || nowMs - dirtySinceMs_ < kSyncDelayMs) {
    return Status::Success();
  }
  return Sync();
}

Status KissRecorder::Sync() {
  dirty_ = false;
  if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    // EINVAL / EROFS: a pipe or device that has nothing to flush.
    return Fail(errno);
  }
  ++syncs_;
  return Status::Success();
}

Status KissRecorder::Close() {
  if (fd_ < 0) return Status::Success();
  Status status = Status::Success();
  if (!failed_ && dirty_) status = Sync();
  if (::close(fd_) != 0 && status.Ok() && !failed_) status = Fail(errno);
  fd_ = -1;
  return status;
}

}  // namespace orvilex
