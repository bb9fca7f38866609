#pragma once
// Runs a program for a test: its standard output and error are collected
// while the test waits for a condition or for its end, both bounded in time.
// A program still running when the object goes is killed and reaped.

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvilex::testing {

class ChildProcess {
 public:
  // Starts program with the arguments (argv[0] is the program) in directory
  // (empty: the test's own).
  ChildProcess(const std::vector<std::string>& argv, const std::string& directory = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // Reads output until condition() holds, the program ends or timeoutMs
  // passes; whether the condition held.
  bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);
  // Waits for the end; the exit status, or -1 when it had to be killed after
  // timeoutMs, or 128 + the signal that ended it.
  int Wait(int timeoutMs);
  void Signal(int signal);

  const std::string& Stdout() const { return out_; }
  const std::string& Stderr() const { return err_; }

 private:
  // Reads what is there, waiting up to waitMs; false when both pipes closed.
  bool Pump(int waitMs);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  int status_ = -1;
  bool reaped_ = false;
  std::string out_;
  std::string err_;
};

}  // namespace orvilex::testing
