#include "export/file_writer.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <new>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/paths.h"

namespace orvilex {

const char kIsAnInputFile[] = "is an input file";
const char kWriteAbandoned[] = "the write was abandoned";

namespace {
constexpr std::size_t kSinkBuffer = 1 << 20;
// A new file's bytes are handed to the disk every so many bytes while it
// is written, so that the final fsync finds little left to write.
constexpr std::uint64_t kWriteBackStep = 8 << 20;

// --- temporary files of writes in progress, for the signal handlers -------

struct PendingTemporary {
  std::atomic<int> state{0};  // 0 free, 1 being filled in, 2 holds a path
  char path[PATH_MAX];
};
PendingTemporary pendingTemporaries[16];

// The slot that now holds path, or -1 when none was free or it is too long.
int RememberTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < static_cast<int>(std::size(pendingTemporaries)); ++i) {
    int expected = 0;
    if (pendingTemporaries[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(pendingTemporaries[i].path, path.c_str(), path.size() + 1);
      pendingTemporaries[i].state.store(2);
      return i;
    }
  }
  return -1;
}

void ForgetTemporary(int slot) {
  if (slot >= 0) pendingTemporaries[slot].state.store(0);
}

std::atomic<bool> signalHandlersInstalled{false};
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemoveTemporariesAndDie(int signal) {
  RemovePendingTemporaryFiles();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// --- names -----------------------------------------------------------------

// FNV-1a of the target's file name, as eight hexadecimal digits.
std::string NameHash(const std::string& name) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, h >>= 4) text[static_cast<std::size_t>(i)] = kDigits[h & 15];
  return text;
}

constexpr std::size_t kUniqueLength = 6;  // the XXXXXX of mkstemp

// Removes temporary files of earlier writes of the same target whose
// writer is gone (nobody holds their lock).
void RemoveLeftovers(const std::string& directory, const std::string& prefix) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return;
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + kUniqueLength ||
        name.compare(0, prefix.size(), prefix) != 0) {
      continue;
    }
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(dirFd, name.c_str(), 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

// Whether the directory of path is /dev or lies inside it (the shared
// memory file system /dev/shm holds plain files and is not).
bool InDeviceDirectory(const std::string& path) {
  const std::string directory = DirectoryOf(path);
  char resolved[PATH_MAX];
  if (::realpath(directory.empty() ? "." : directory.c_str(), resolved) == nullptr) return false;
  const auto within = [&resolved](const char* dir) {
    const std::size_t n = std::strlen(dir);
    return std::strncmp(resolved, dir, n) == 0 && (resolved[n] == '\0' || resolved[n] == '/');
  };
  return within("/dev") && !within("/dev/shm");
}

// --- writing to a descriptor -------------------------------------------------

// Starts writing bytes [from, from + size) of fd to the disk without
// waiting for it. Only a hint: errors show in the fsync that follows.
void StartWriteBack(int fd, std::uint64_t from, std::uint64_t size) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  ::sync_file_range(fd, static_cast<off64_t>(from), static_cast<off64_t>(size),
                    SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)from;
  (void)size;
#endif
}

// Buffered writes to a file descriptor; remembers the first error and asks
// the progress callback after every block. With writeBack, the bytes
// written are handed to the disk every kWriteBackStep.
class DescriptorSink : public ByteSink {
 public:
  DescriptorSink(int fd, const std::function<bool(std::uint64_t)>& progress, bool writeBack)
      : fd_(fd), progress_(progress), writeBack_(writeBack) {
    buffer_.reserve(kSinkBuffer);
  }
  void Write(const char* data, std::size_t size) override {
    if (err_ != 0) return;
    if (buffer_.size() + size > kSinkBuffer) {
      Flush();
      if (size > kSinkBuffer) {
        WriteAll(data, size);
        AskProgress();
        return;
      }
    }
    buffer_.append(data, size);
  }
  using ByteSink::Write;
  void Flush() {
    if (buffer_.empty()) return;
    WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
    AskProgress();
  }
  int Error() const { return err_; }

 private:
  void WriteAll(const char* data, std::size_t size) {
    while (err_ == 0 && size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno != EINTR) err_ = errno;
        continue;
      }
      if (n == 0) {
        err_ = EIO;
        break;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
      written_ += static_cast<std::uint64_t>(n);
    }
    if (writeBack_ && err_ == 0 && written_ - writtenBack_ >= kWriteBackStep) {
      StartWriteBack(fd_, writtenBack_, written_ - writtenBack_);
      writtenBack_ = written_;
    }
  }
  void AskProgress() {
    if (err_ == 0 && progress_ && !progress_(written_)) throw AbandonWrite{};
  }

  int fd_;
  const std::function<bool(std::uint64_t)>& progress_;
  std::string buffer_;
  bool writeBack_;
  std::uint64_t written_ = 0;
  std::uint64_t writtenBack_ = 0;  // bytes handed to the disk so far
  int err_ = 0;
};

Status Fail(int err) { return Status::Failure(std::strerror(err)); }

// Runs produce into fd; the reason of a failure, or success.
Status Produce(int fd, const std::function<void(ByteSink&)>& produce,
               const std::function<bool(std::uint64_t)>& progress, bool writeBack) {
  try {
    DescriptorSink sink(fd, progress, writeBack);
    produce(sink);
    sink.Flush();
    return sink.Error() == 0 ? Status::Success() : Fail(sink.Error());
  } catch (const AbandonWrite&) {
    return Status::Failure(kWriteAbandoned);
  } catch (const std::bad_alloc&) {
    return Fail(ENOMEM);
  }
}

// A device, a pipe or a file in /dev that the user named: written where it is.
Status WriteInPlace(const std::string& path, const std::function<void(ByteSink&)>& produce,
                    const WriteOptions& options) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return Fail(errno);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && IsOneOf(IdentityOfStat(info), options.Inputs)) {
    ::close(fd);
    return Status::Failure(kIsAnInputFile);
  }
  Status status = Produce(fd, produce, options.Progress, false);
  if (::close(fd) != 0 && status.Ok() && errno != EINTR) status = Fail(errno);
  return status;
}

}  // namespace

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

std::string TemporaryFilePrefix(const std::string& target) {
  return ".orvilex-" + NameHash(FileNameOf(target)) + "-";
}

void RemovePendingTemporaryFiles() {
  for (PendingTemporary& slot : pendingTemporaries) {
    if (slot.state.load() == 2) ::unlink(slot.path);
  }
}

void RemoveTemporaryFilesOnSignals() {
  if (signalHandlersInstalled.exchange(true)) return;
  for (int signal : kCleanupSignals) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0) continue;
    // Left alone when ignored (nohup) or when the program handles it itself.
    if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO) != 0) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
  }
}

Status WriteFileAtomically(const std::string& path, const std::function<void(ByteSink&)>& produce) {
  return WriteFileAtomically(path, produce, WriteOptions{});
}

Status WriteFileAtomically(const std::string& path, const std::function<void(ByteSink&)>& produce,
                           const WriteOptions& options) {
  if (path.empty() || path.back() == '/') return Fail(EISDIR);
  struct stat entry {};  // what the name itself is
  const bool present = ::lstat(path.c_str(), &entry) == 0;
  if (!present && errno != ENOENT) return Fail(errno);
  struct stat target {};  // what it names, links followed
  const bool targetExists = ::stat(path.c_str(), &target) == 0;
  if (targetExists && S_ISDIR(target.st_mode)) return Fail(EISDIR);

  if (options.ExplicitlyNamed &&
      ((targetExists && !S_ISREG(target.st_mode)) || InDeviceDirectory(path))) {
    // A device or a pipe cannot be replaced by a rename, and nothing in /dev
    // is ever renamed over.
    return WriteInPlace(path, produce, options);
  }
  if (InDeviceDirectory(path)) return Fail(EPERM);
  if (present && IsOneOf(IdentityOfStat(entry), options.Inputs)) {
    return Status::Failure(kIsAnInputFile);
  }

  // The temporary file sits beside the target so that the rename is atomic.
  const std::string directory = DirectoryOf(path);
  const std::string prefix = TemporaryFilePrefix(path);
  RemoveLeftovers(directory, prefix);
  std::string temporary = directory + prefix + std::string(kUniqueLength, 'X');
  // The cleanup signals wait until the new file is remembered, so that one
  // arriving just after it was made still removes it.
  sigset_t cleanupSignals;
  sigset_t savedMask;
  sigemptyset(&cleanupSignals);
  for (int signal : kCleanupSignals) sigaddset(&cleanupSignals, signal);
  ::pthread_sigmask(SIG_BLOCK, &cleanupSignals, &savedMask);
  const int fd = ::mkostemp(&temporary[0], O_CLOEXEC);
  const int createError = errno;
  const int slot = fd >= 0 ? RememberTemporary(temporary) : -1;
  ::pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
  if (fd < 0) return Fail(createError);
  // Locked while it is written: a later write of the same file removes it
  // only once this process is gone.
  ::flock(fd, LOCK_EX);

  // The new file gets the old file's permissions, or the usual ones for a new file.
  mode_t mode;
  if (present && S_ISREG(entry.st_mode)) {
    mode = entry.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);

  Status status = Produce(fd, produce, options.Progress, true);
  if (status.Ok() && ::fsync(fd) != 0 && errno != EINVAL) status = Fail(errno);
  // Renamed while still locked, so that no other write takes it for a leftover.
  if (status.Ok() && ::rename(temporary.c_str(), path.c_str()) != 0) status = Fail(errno);
  if (!status.Ok()) ::unlink(temporary.c_str());
  ForgetTemporary(slot);
  ::close(fd);  // the bytes are on disk already (fsync)
  return status;
}

}  // namespace orvilex
