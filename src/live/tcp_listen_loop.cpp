/*
 * Holds one TCP connection open until told to stop, passing received blocks to handlers and trying
 * again after each failure. Run drives it: Connect resolves the host and tries its addresses
 * through ConnectTo, ReadUntilLost drains the socket, and Pause spends the delay that
 * ReconnectSchedule gives. All of them wait in WaitFor, which polls the stop descriptor beside the
 * socket and calls Tick, so a stop is noticed during those waits. A stop while connecting travels
 * in stopped_; one while reading or pausing travels in the return value.
 */
#include "live/tcp_listen_loop.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "live/listen_status.h"
#include "live/reconnect_schedule.h"

namespace orvilex {
namespace {

// Uses the steady clock, so that setting the system time neither stretches nor cuts a wait.
std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string ErrnoReason(int error) {
  switch (error) {
    case ECONNREFUSED: return FaultReason(ConnectionFault::Refused);
    case ECONNRESET:
    case EPIPE: return FaultReason(ConnectionFault::Reset);
    case ETIMEDOUT: return FaultReason(ConnectionFault::TimedOut);
    default: return FaultReason(ConnectionFault::Other, std::strerror(error));
  }
}

void SetKeepAlive(int fd, const ListenLoopTimes& times) {
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &times.KeepAliveIdleSeconds,
             sizeof times.KeepAliveIdleSeconds);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &times.KeepAliveIntervalSeconds,
             sizeof times.KeepAliveIntervalSeconds);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &times.KeepAliveCount, sizeof times.KeepAliveCount);
}

}  // namespace

TcpListenLoop::TcpListenLoop(ListenAddress address, int stopFd, ListenLoopTimes times)
    : address_(std::move(address)), stopFd_(stopFd), times_(times) {}

TcpListenLoop::Wait TcpListenLoop::WaitFor(int fd, short events, int timeoutMs,
                                           const ListenLoopHandlers& handlers) {
  const std::int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    const std::int64_t left = deadline - NowMs();
    // With a negative timeoutMs, left is below zero from the start, so the sign of timeoutMs is
    // tested too: such a wait ends only in Ready or Stop.
    if (left <= 0 && timeoutMs >= 0) return Wait::Timeout;
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {fd, events, 0}};
    // No poll is asked to sleep longer than TickMs: a 600 ms wait with a TickMs of 250 polls for
    // 250, 250 and then about 100 ms.
    const int slice = timeoutMs < 0 ? times_.TickMs
                                    : static_cast<int>(left < times_.TickMs ? left : times_.TickMs);
    // Without a socket only the stop descriptor is polled; poll itself skips a negative stopFd_.
    const int n = ::poll(fds, fd >= 0 ? 2 : 1, slice);
    if (n < 0 && errno != EINTR) return Wait::Stop;
    // Tested before the socket, so that a steady stream of data cannot hold off a stop.
    if (stopFd_ >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return Wait::Stop;
    if (handlers.Tick && !handlers.Tick()) return Wait::Stop;
    // POLLERR and POLLHUP count as ready too; the caller learns from SO_ERROR or recv what
    // happened.
    if (n > 0 && fd >= 0 && fds[1].revents != 0) return Wait::Ready;
  }
}

int TcpListenLoop::ConnectTo(const ::addrinfo& candidate, const ListenLoopHandlers& handlers,
                             std::string& reason) {
  // Non-blocking, so that connect returns at once and the wait for its outcome can tick and be
  // stopped.
  const int fd = ::socket(candidate.ai_family, candidate.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          candidate.ai_protocol);
  if (fd < 0) {
    reason = ErrnoReason(errno);
    return -1;
  }
  if (::connect(fd, candidate.ai_addr, candidate.ai_addrlen) != 0 && errno != EINPROGRESS) {
    // Taken before close, which may change errno.
    reason = ErrnoReason(errno);
    ::close(fd);
    return -1;
  }
  const Wait wait = WaitFor(fd, POLLOUT, times_.ConnectTimeoutMs, handlers);
  if (wait != Wait::Ready) {
    if (wait == Wait::Stop) stopped_ = true;
    // After a stop this text goes unused, because Run leaves before it reports a retry.
    reason = FaultReason(ConnectionFault::TimedOut);
    ::close(fd);
    return -1;
  }
  // A socket also becomes writable when connecting has failed; SO_ERROR holds the outcome, zero
  // for success.
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error != 0) {
    reason = ErrnoReason(error);
    ::close(fd);
    return -1;
  }
  SetKeepAlive(fd, times_);
  return fd;
}

int TcpListenLoop::Connect(const ListenLoopHandlers& handlers, std::string& reason) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address_.Port);
  const int status = ::getaddrinfo(address_.Host.c_str(), port.c_str(), &hints, &found);
  if (status != 0) {
    if (status == EAI_NONAME || status == EAI_AGAIN || status == EAI_FAIL
#ifdef EAI_NODATA
        || status == EAI_NODATA
#endif
    ) {
      reason = FaultReason(ConnectionFault::HostNotFound);
    } else {
      reason = FaultReason(ConnectionFault::Other,
                           status == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(status));
    }
    return -1;
  }
  int fd = -1;
  // Addresses are tried in the resolver's order until one connects; if none does, reason keeps the
  // text of the last one tried.
  for (const addrinfo* a = found; a != nullptr && fd < 0 && !stopped_; a = a->ai_next) {
    fd = ConnectTo(*a, handlers, reason);
  }
  ::freeaddrinfo(found);
  return fd;
}

bool TcpListenLoop::ReadUntilLost(int fd, const ListenLoopHandlers& handlers, std::string& reason,
                                  bool& receivedAny) {
  std::uint8_t block[1 << 16];
  for (;;) {
    const Wait wait = WaitFor(fd, POLLIN, -1, handlers);
    if (wait == Wait::Stop) return false;
    const ssize_t n = ::recv(fd, block, sizeof block, 0);
    if (n == 0) {
      reason = FaultReason(ConnectionFault::ClosedByServer);
      return true;
    }
    if (n < 0) {
      // A wake-up without data is no loss of the connection, so wait again.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      reason = ErrnoReason(errno);
      return true;
    }
    receivedAny = true;
    // The next recv overwrites block, so the handler can use this pointer only during the call.
    if (handlers.Received && !handlers.Received(block, static_cast<std::size_t>(n))) return false;
  }
}

bool TcpListenLoop::Pause(int seconds, const ListenLoopHandlers& handlers) {
  return WaitFor(-1, 0, seconds * 1000, handlers) != Wait::Stop;
}

void TcpListenLoop::Run(const ListenLoopHandlers& handlers) {
  ReconnectSchedule schedule;
  stopped_ = false;
  while (!stopped_) {
    std::string reason;
    const int fd = Connect(handlers, reason);
    if (stopped_) break;
    if (fd >= 0) {
      if (handlers.Connected) handlers.Connected();
      // The waits start again from the first only once the server has sent
      // something: one that accepts and hangs up at once is not asked every
      // second.
      bool receivedAny = false;
      const bool lost = ReadUntilLost(fd, handlers, reason, receivedAny);
      if (receivedAny) schedule.Reset();
      ::close(fd);
      // Called after a stop as well, so that a Connected call is followed by its Disconnected.
      if (handlers.Disconnected) handlers.Disconnected();
      if (!lost) break;
    }
    // One step of the schedule per failed or lost connection: four refusals in a row wait 1, 2, 4
    // and 8 s, while a loss after received data waits 1 s.
    const int delay = schedule.NextDelaySeconds();
    if (handlers.Retrying) handlers.Retrying(reason, delay);
    if (!Pause(delay, handlers)) break;
  }
}

}  // namespace orvilex
