/*
 * Opens an input without blocking and hands out its bytes by two paths: a regular file up to the
 * size taken at open, and a character device without a bound once ReadDeviceAsItComes was called.
 * Open comes first, as it sets the descriptor, kind and size that the other methods test.
 */
#include "util/input_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvilex {

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Status InputFile::Open(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) return Status::Failure(std::strerror(errno));
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return Status::Failure(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) return Status::Failure(std::strerror(EISDIR));
  regular_ = S_ISREG(info.st_mode);
  characterDevice_ = S_ISCHR(info.st_mode);
  identity_ = IdentityOfStat(info);
  size_ = regular_ ? static_cast<std::uint64_t>(info.st_size) : 0;
  return Status::Success();
}

void InputFile::ReadDeviceAsItComes() {
  if (fd_ < 0 || !characterDevice_) return;
  const int flags = ::fcntl(fd_, F_GETFL);
  // Open set O_NONBLOCK; left on, a device with no bytes ready could fail the read with EAGAIN.
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  deviceReads_ = true;
}

std::size_t InputFile::Read(void* buffer, std::size_t size) {
  if (fd_ >= 0 && deviceReads_) {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      error_ = std::strerror(errno);
      return 0;
    }
  }
  if (fd_ < 0 || !regular_ || position_ >= size_) return 0;
  // The subtraction cannot wrap, as position_ < size_ here: with size_ 10 and position_ 8 a
  // request for 4 becomes 2.
  if (size > size_ - position_) size = static_cast<std::size_t>(size_ - position_);
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n > 0) {
      position_ += static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
    if (n == 0) {
      position_ = size_;  // the file became shorter since it was opened
      return 0;
    }
    if (errno == EINTR) continue;
    error_ = std::strerror(errno);
    return 0;
  }
}

bool InputFile::Rewind() {
  if (fd_ < 0 || !regular_ || ::lseek(fd_, 0, SEEK_SET) != 0) return false;
  position_ = 0;
  return true;
}

}  // namespace orvilex
