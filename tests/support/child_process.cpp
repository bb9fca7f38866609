/*
 * Starts a program with its standard output and error on two pipes and gathers what it writes
 * while a test waits. WaitUntil and Wait both run on Pump, which moves ready bytes into the two
 * strings and sets a descriptor to -1 once its pipe ends. The reaped flag ensures that no signal
 * goes to a process id already given back to the system.
 */
#include "support/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvilex::testing {
namespace {

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& directory) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return;
  }
  // Built before the fork, since allocating memory in the child is not async-signal-safe. The
  // pointers refer to the strings in argv.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(127);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // The parent's write ends are closed by now; held open, they would keep the pipes from ever
  // reporting their end.
  outFd_ = out[0];
  errFd_ = err[0];
  if (pid_ < 0) {
    ::close(outFd_);
    ::close(errFd_);
    outFd_ = errFd_ = -1;
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) ::close(outFd_);
  if (errFd_ >= 0) ::close(errFd_);
}

bool ChildProcess::Pump(int waitMs) {
  // poll skips negative descriptors, so a pipe that has ended drops out by itself.
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (outFd_ < 0 && errFd_ < 0) return false;
  const int n = ::poll(fds, 2, waitMs);
  if (n <= 0) return true;
  for (int i = 0; i < 2; ++i) {
    if (fds[i].revents == 0) continue;
    char block[65536];
    const ssize_t got = ::read(fds[i].fd, block, sizeof block);
    if (got > 0) {
      (i == 0 ? out_ : err_).append(block, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      ::close(fds[i].fd);
      (i == 0 ? outFd_ : errFd_) = -1;
    }
  }
  return true;
}

bool ChildProcess::WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const std::int64_t deadline = NowMs() + timeoutMs;
  while (!condition()) {
    const std::int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    // Slices of at most 100 ms let a condition that does not depend on output be checked again.
    if (!Pump(static_cast<int>(left < 100 ? left : 100))) return condition();
  }
  return true;
}

int ChildProcess::Wait(int timeoutMs) {
  if (pid_ <= 0) return -1;
  if (reaped_) return status_;
  const std::int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    Pump(20);
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      // Collects output still in the pipes after the exit. It stops when nothing is ready, so a
      // grandchild holding a pipe open cannot stall it.
      while (Pump(0)) {
        if (outFd_ < 0 && errFd_ < 0) break;
        pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
        if (::poll(fds, 2, 0) <= 0) break;
      }
      reaped_ = true;
      // A program ended by SIGKILL (9) gives 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status_;
    }
    if (NowMs() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      reaped_ = true;
      status_ = -1;
      return -1;
    }
  }
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

}  // namespace orvilex::testing
