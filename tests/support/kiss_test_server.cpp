/*
 * Plays scripted TCP connections: the script methods append steps to a list, and one server thread
 * works through a list for each client, one client at a time. The constructor binds the port,
 * Serve listens and starts the thread, and Stop joins it. Stop and Release change an atomic and
 * then write a byte to a pipe, which wakes the thread from its polls. The thread raises its
 * counters under the mutex and signals the condition variable, which is what the waiting calls in
 * the test depend on.
 */
#include "support/kiss_test_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace orvilex::testing {
namespace {

constexpr int kPieceGapMs = 2;  // between the writes of one piecewise send

// Repeats send until all bytes are taken, since one call may accept only a part. MSG_NOSIGNAL
// turns a write to a closed connection into an error and a false result; otherwise SIGPIPE would
// end the test process.
bool SendAll(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// --- the script ---------------------------------------------------------------

ConnectionScript& ConnectionScript::Send(const ByteString& bytes) {
  Step step;
  step.What = Step::Kind::Send;
  step.Bytes = bytes;
  steps_.push_back(step);
  return *this;
}

ConnectionScript& ConnectionScript::SendInPieces(const ByteString& bytes,
                                                 const std::vector<std::size_t>& cuts) {
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    // Cuts must ascend; one that would give an empty piece is skipped. Five bytes with cuts {2, 2,
    // 9} go out as two bytes and then three.
    if (cut <= from || cut >= bytes.size()) continue;
    Send(ByteString(bytes.begin() + static_cast<long>(from),
                    bytes.begin() + static_cast<long>(cut)));
    Pause(kPieceGapMs);
    from = cut;
  }
  return Send(ByteString(bytes.begin() + static_cast<long>(from), bytes.end()));
}

ConnectionScript& ConnectionScript::Trickle(const ByteString& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    Send(ByteString{bytes[i]});
    // No pause follows the last byte, so the next step starts at once.
    if (i + 1 < bytes.size()) Pause(1);
  }
  return *this;
}

ConnectionScript& ConnectionScript::Pause(int milliseconds) {
  Step step;
  step.What = Step::Kind::Pause;
  step.Milliseconds = milliseconds;
  steps_.push_back(step);
  return *this;
}

ConnectionScript& ConnectionScript::WaitForRelease() {
  Step step;
  step.What = Step::Kind::WaitForRelease;
  steps_.push_back(step);
  return *this;
}

ConnectionScript& ConnectionScript::Close() {
  Step step;
  step.What = Step::Kind::Close;
  steps_.push_back(step);
  return *this;
}

ConnectionScript& ConnectionScript::Reset() {
  Step step;
  step.What = Step::Kind::Reset;
  steps_.push_back(step);
  return *this;
}

ConnectionScript& ConnectionScript::HoldOpen() {
  Step step;
  step.What = Step::Kind::HoldOpen;
  steps_.push_back(step);
  return *this;
}

// --- the server ---------------------------------------------------------------

KissTestServer::KissTestServer(int port) {
  // Non-blocking ends matter on both sides: the drain loops stop once the pipe is empty, and a
  // wake-up write cannot hang on a full pipe.
  if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const int on = 1;
  // A fixed port may still have old connections in TIME_WAIT from an earlier run, which would make
  // bind fail; a port picked by the system does not need this.
  if (port != 0) ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("bind");
  }
  // For port 0 the system picks the number during bind, so it has to be read back from the socket.
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

KissTestServer::~KissTestServer() {
  // The thread polls these descriptors, so it must be joined before they are closed.
  Stop();
  if (listenFd_ >= 0) ::close(listenFd_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
}

void KissTestServer::Serve(std::vector<ConnectionScript> scripts) {
  // A second call while the thread exists is ignored together with its scripts. stopping_ is never
  // cleared, so one object serves one run.
  if (thread_.joinable()) return;
  if (::listen(listenFd_, 8) != 0) throw std::runtime_error("listen");
  thread_ =
      std::thread([this, scripts = std::move(scripts)]() mutable { Run(std::move(scripts)); });
}

void KissTestServer::Stop() {
  // The flag is set before the wake-up byte, so a thread woken by the byte finds it set.
  stopping_ = true;
  const char wake = 1;
  (void)!::write(wakePipe_[1], &wake, 1);
  if (thread_.joinable()) thread_.join();
}

void KissTestServer::Release() {
  ++releases_;
  const char wake = 1;
  (void)!::write(wakePipe_[1], &wake, 1);
}

// Returns true at once when the counter has already reached n, and false when the time runs out
// first. The counters change under the same mutex, so no notification is lost between the check
// and the wait.
bool KissTestServer::WaitFor(const std::atomic<int>& counter, int n, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return counter.load() >= n; });
}

bool KissTestServer::WaitForAccepted(int n, int timeoutMs) {
  return WaitFor(accepted_, n, timeoutMs);
}
bool KissTestServer::WaitForFinished(int n, int timeoutMs) {
  return WaitFor(finished_, n, timeoutMs);
}

bool KissTestServer::SleepMs(int milliseconds) {
  // A fixed deadline keeps the pause at its full length when a Release wakes the poll early; the
  // loop just waits for the rest.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!stopping_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return true;
    pollfd p{wakePipe_[0], POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
    char drain[64];
    // The pipe must be emptied, or the next poll would return immediately. A drained release is
    // not lost, because it is counted in releases_.
    while (::read(wakePipe_[0], drain, sizeof drain) > 0) {
    }
  }
  return false;
}

// Returns true after a release, a client close or a connection error, so the caller cannot tell
// these apart; false means the server is stopping.
bool KissTestServer::WaitSilently(int fd, bool untilReleased) {
  while (!stopping_) {
    // Each wait takes one release, also one given before the wait began (the
    // test may see the bytes before this thread gets here).
    if (untilReleased && releases_.load() > releasesTaken_) {
      ++releasesTaken_;
      return true;
    }
    pollfd p[2] = {{wakePipe_[0], POLLIN, 0}, {fd, POLLIN, 0}};
    ::poll(p, 2, 200);
    char drain[4096];
    while (::read(wakePipe_[0], drain, sizeof drain) > 0) {
    }
    // Any event bit counts, since a hang-up or error can arrive without POLLIN; recv then tells
    // which it was.
    if (p[1].revents != 0) {
      // Whatever the client sends is read and thrown away; its close ends the wait.
      const ssize_t n = ::recv(fd, drain, sizeof drain, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
  }
  return false;
}

// True means this connection is over and the next may be accepted, even if the client left early;
// false makes Run leave its loop.
bool KissTestServer::RunScript(int fd, const ConnectionScript& script) {
  using Kind = ConnectionScript::Step::Kind;
  for (const ConnectionScript::Step& step : script.Steps()) {
    if (stopping_) return false;
    switch (step.What) {
      case Kind::Send:
        if (!SendAll(fd, step.Bytes.data(), step.Bytes.size())) return true;  // the client left
        break;
      case Kind::Pause:
        if (!SleepMs(step.Milliseconds)) return false;
        break;
      case Kind::WaitForRelease:
        if (!WaitSilently(fd, true)) return false;
        break;
      // Nothing is closed here: Run closes the descriptor after each script.
      case Kind::Close: return true;
      case Kind::Reset: {
        // Linger on with zero seconds makes the later close drop unsent data and send RST instead
        // of FIN.
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        return true;
      }
      case Kind::HoldOpen: return WaitSilently(fd, false);
    }
  }
  return true;
}

// Handles one connection to its end before accepting another; further clients wait in the listen
// queue meanwhile.
void KissTestServer::Run(std::vector<ConnectionScript> scripts) {
  std::size_t next = 0;
  while (!stopping_) {
    pollfd p[2] = {{wakePipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
    ::poll(p, 2, 200);
    char drain[64];
    while (::read(wakePipe_[0], drain, sizeof drain) > 0) {
    }
    if (stopping_) break;
    if (!(p[1].revents & POLLIN)) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++accepted_;
    }
    changed_.notify_all();
    bool goOn;
    if (next < scripts.size()) {
      goOn = RunScript(fd, scripts[next++]);
    } else {
      goOn = WaitSilently(fd, false);
    }
    ::close(fd);
    {
      // Counted after the close, so a test that sees the new value knows the server's end is
      // already closed.
      std::lock_guard<std::mutex> lock(mutex_);
      ++finished_;
    }
    changed_.notify_all();
    if (!goOn) break;
  }
}

}  // namespace orvilex::testing
