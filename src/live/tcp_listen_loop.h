#pragma once
// Listening to a KISS TCP server with POSIX sockets, for orvilex-cli: looks
// the host up, connects, hands every received block on, and after a refused
// or lost connection waits 1, 2, 4 ... 30 s before it tries again. Runs
// until a handler asks it to stop or the stop descriptor becomes readable
// (a signal handler writes to a pipe).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "live/listen_address.h"

struct addrinfo;

namespace orvilex {

struct ListenLoopHandlers {
  std::function<void()> Connected;
  // A block of received bytes; false stops the loop.
  std::function<bool(const std::uint8_t* data, std::size_t size)> Received;
  // The connection is gone (after Connected) or could not be made.
  std::function<void()> Disconnected;
  std::function<void(const std::string& reason, int seconds)> Retrying;
  // About every TickMs, also while waiting; false stops the loop.
  std::function<bool()> Tick;
};

struct ListenLoopTimes {
  int ConnectTimeoutMs = 10000;  // a connect that gets no answer counts as failed
  int TickMs = 250;
  // TCP keep-alive: a server that went away without closing is noticed
  // after about Idle + Interval * Count seconds of silence; a server that
  // is quiet between passes still answers the probes and is kept.
  int KeepAliveIdleSeconds = 60;
  int KeepAliveIntervalSeconds = 10;
  int KeepAliveCount = 3;
};

class TcpListenLoop {
 public:
  TcpListenLoop(ListenAddress address, int stopFd, ListenLoopTimes times = {});

  // Runs until the stop descriptor or a handler stops it.
  void Run(const ListenLoopHandlers& handlers);

 private:
  enum class Wait { Ready, Timeout, Stop };
  // Waits for events on fd (or only for the time when fd < 0) up to
  // timeoutMs, ticking every TickMs; Stop when stopped meanwhile.
  Wait WaitFor(int fd, short events, int timeoutMs, const ListenLoopHandlers& handlers);
  // Connects; the socket, or -1 with the reason (stopped_ set when stopped).
  int Connect(const ListenLoopHandlers& handlers, std::string& reason);
  int ConnectTo(const ::addrinfo& candidate, const ListenLoopHandlers& handlers,
                std::string& reason);
  // Reads until the connection is lost (reason set) or the loop is stopped
  // (false).
  // Reads until the connection is lost (true, with the reason) or the loop
  // is stopped (false); receivedAny tells whether any byte came.
  bool ReadUntilLost(int fd, const ListenLoopHandlers& handlers, std::string& reason,
                     bool& receivedAny);
  // Sleeps seconds, ticking; false when stopped.
  bool Pause(int seconds, const ListenLoopHandlers& handlers);

  ListenAddress address_;
  int stopFd_;
  ListenLoopTimes times_;
  bool stopped_ = false;
};

}  // namespace orvilex
