#pragma once
// A KISS TCP server for tests, standing in for a station's modem: it listens
// on 127.0.0.1 on a port chosen free by the system and serves each accepted
// connection a scripted sequence of writes, pauses and endings. Until Serve
// is called the port is bound but not listening, so connecting is refused.
//
//   KissTestServer server;
//   server.Serve({ConnectionScript().Send(frames).Close(),
//                 ConnectionScript().Trickle(frame).HoldOpen()});
//   ... connect to 127.0.0.1:server.Port() ...
//
// Connections beyond the scripts are accepted and held open, silent. The
// server runs on its own thread and stops (closing everything) in Stop or
// its destructor.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "support/kiss_log_writer.h"

namespace orvilex::testing {

class ConnectionScript {
 public:
  struct Step {
    enum class Kind { Send, Pause, Close, Reset, HoldOpen, WaitForRelease };
    Kind What = Kind::Send;
    ByteString Bytes;
    int Milliseconds = 0;
  };

  // One write of the bytes.
  ConnectionScript& Send(const ByteString& bytes);
  // The bytes in writes cut at the given offsets, a short pause between.
  ConnectionScript& SendInPieces(const ByteString& bytes, const std::vector<std::size_t>& cuts);
  // One byte per write (one per TCP segment), a short pause between.
  ConnectionScript& Trickle(const ByteString& bytes);
  ConnectionScript& Pause(int milliseconds);
  // Waits, silent, until the test calls KissTestServer::Release (or the
  // client closes).
  ConnectionScript& WaitForRelease();
  // Ends the connection with a FIN (also the ending when none is given).
  ConnectionScript& Close();
  // Ends the connection with a reset (RST).
  ConnectionScript& Reset();
  // Keeps the connection open, silent, until the client closes it or the
  // server stops.
  ConnectionScript& HoldOpen();

  const std::vector<Step>& Steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
};

class KissTestServer {
 public:
  // On a port chosen free by the system, or on the given port.
  explicit KissTestServer(int port = 0);
  ~KissTestServer();
  KissTestServer(const KissTestServer&) = delete;
  KissTestServer& operator=(const KissTestServer&) = delete;

  int Port() const { return port_; }
  // Starts listening and serving the scripts, one per accepted connection.
  void Serve(std::vector<ConnectionScript> scripts);
  void Stop();
  // Lets a connection waiting in WaitForRelease go on (or the next one that
  // comes to wait: every call releases one wait).
  void Release();

  int Accepted() const { return accepted_.load(); }
  // Connections whose script has run to its end.
  int Finished() const { return finished_.load(); }
  // Waits until at least n connections were accepted / finished.
  bool WaitForAccepted(int n, int timeoutMs);
  bool WaitForFinished(int n, int timeoutMs);

 private:
  void Run(std::vector<ConnectionScript> scripts);
  // Runs one script; false when the server is stopping.
  bool RunScript(int fd, const ConnectionScript& script);
  // Waits until the peer closes, the server stops, or (when released is
  // given) Release is called. False when the server is stopping.
  bool WaitSilently(int fd, bool untilReleased);
  bool SleepMs(int milliseconds);  // false when stopping
  bool WaitFor(const std::atomic<int>& counter, int n, int timeoutMs);

  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> releases_{0};
  int releasesTaken_ = 0;  // by the server's thread
  std::atomic<int> accepted_{0};
  std::atomic<int> finished_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace orvilex::testing
