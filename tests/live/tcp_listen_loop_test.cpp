// Listening with POSIX sockets to the test server on 127.0.0.1: frames in
// pieces and one byte per segment, a drop in mid-frame, a reset, refusals
// with their growing waits, garbage, a silent server, a host that does not
// resolve.

#include "live/tcp_listen_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "decoding/load_state.h"
#include "live/kiss_recorder.h"
#include "live/listen_status.h"
#include "live/live_stream_decoder.h"
#include "support/kiss_log_writer.h"
#include "support/kiss_test_server.h"

namespace orvilex {
namespace {

using testing::ByteString;
using testing::ConnectionScript;
using testing::KissLogWriter;
using testing::KissTestServer;

constexpr int kMarkerField = 47;

ByteString Telemetry(std::uint16_t marker) {
  std::vector<std::uint16_t> counts(80, 0);
  counts[kMarkerField] = marker;
  return KissLogWriter().Telemetry(counts).Bytes();
}

ByteString operator+(ByteString a, const ByteString& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A host name that the resolver rejects without asking any name server
// (a label longer than 63 characters).
std::string UnresolvableHost() { return std::string(64, 'q') + ".invalid"; }

// The loop with a live decoder recording to /dev/null; stops when `wanted`
// records are in, or after a bound in time.
class Listener {
 public:
  Listener(const std::string& host, int port) : address_{host, port} {
    EXPECT_EQ(::pipe2(stop_, O_CLOEXEC | O_NONBLOCK), 0);
    EXPECT_TRUE(recorder_.Open("/dev/null").Ok());
    decoder_ = std::make_unique<LiveStreamDecoder>(state.Decoder, recorder_);
  }
  ~Listener() {
    ::close(stop_[0]);
    ::close(stop_[1]);
  }

  // Runs until `wanted` records, `wantedRetries` retries or the bound.
  void Run(std::uint64_t wanted, std::size_t wantedRetries = 1000, int boundMs = 60000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    ListenLoopHandlers handlers;
    handlers.Connected = [&] {
      ++connections;
      decoder_->BeginConnection();
    };
    handlers.Received = [&](const std::uint8_t* data, std::size_t size) {
      EXPECT_TRUE(decoder_
                      ->Feed(data, size,
                             [&] {
                               if (OnRecord) OnRecord();
                               return true;
                             })
                      .Ok());
      records = decoder_->Records();
      return decoder_->Records() < wanted;
    };
    handlers.Disconnected = [&] { decoder_->EndConnection(); };
    handlers.Retrying = [&](const std::string& reason, int seconds) {
      retries.push_back(RetryingText(address_, reason, seconds));
      if (OnRetry) OnRetry();
    };
    handlers.Tick = [&] {
      return retries.size() < wantedRetries && std::chrono::steady_clock::now() < deadline;
    };
    TcpListenLoop(address_, stop_[0]).Run(handlers);
  }
  void StopFromAnotherThread() { (void)!::write(stop_[1], "x", 1); }

  std::vector<double> Markers() const {
    std::vector<double> m;
    for (int n = 1; n <= state.Store.Count(); ++n) m.push_back(state.Store.Value(n, kMarkerField));
    return m;
  }

  LoadState state;
  std::atomic<std::uint64_t> records{0};  // for other threads to watch
  int connections = 0;
  std::vector<std::string> retries;
  std::function<void()> OnRetry;
  std::function<void()> OnRecord;

 private:
  ListenAddress address_;
  int stop_[2] = {-1, -1};
  KissRecorder recorder_;
  std::unique_ptr<LiveStreamDecoder> decoder_;
};

TEST(TcpListenLoopTest, PiecesTrickleDropAndResetGiveEveryWholeFrameOnce) {
  KissTestServer server;
  const ByteString two = Telemetry(1) + Telemetry(2);
  std::vector<std::size_t> cuts;
  for (std::size_t c = 1; c < two.size(); c += 7) cuts.push_back(c);
  const ByteString cut = Telemetry(99);
  server.Serve({
      ConnectionScript()
          .SendInPieces(two, cuts)
          .Send(ByteString(cut.begin(), cut.begin() + 120))
          .Close(),
      // A reset loses what is still in flight: it comes once frame 3 is in.
      ConnectionScript()
          .Send(ByteString(cut.begin() + 120, cut.end()))
          .Trickle(Telemetry(3))
          .WaitForRelease()
          .Reset(),
      ConnectionScript().Send(Telemetry(4)).HoldOpen(),
  });
  Listener listener("127.0.0.1", server.Port());
  listener.OnRecord = [&] {
    if (listener.state.Store.Count() == 3) server.Release();
  };
  listener.Run(3 + 1);
  EXPECT_EQ(listener.Markers(), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(listener.connections, 3);
  EXPECT_EQ(listener.retries,
            (std::vector<std::string>{"127.0.0.1:" + std::to_string(server.Port()) +
                                          ": connection closed by the server, retrying in 1 s",
                                      "127.0.0.1:" + std::to_string(server.Port()) +
                                          ": connection reset, retrying in 1 s"}));
}

TEST(TcpListenLoopTest, RefusedConnectionsAreRetriedAfterGrowingWaits) {
  KissTestServer server;  // bound, not listening yet: connections are refused
  Listener listener("127.0.0.1", server.Port());
  listener.OnRetry = [&] {
    if (listener.retries.size() == 2)
      server.Serve({ConnectionScript().Send(Telemetry(7)).HoldOpen()});
  };
  listener.Run(1);
  const std::string prefix = "127.0.0.1:" + std::to_string(server.Port()) + ": connection refused";
  EXPECT_EQ(listener.retries,
            (std::vector<std::string>{prefix + ", retrying in 1 s", prefix + ", retrying in 2 s"}));
  EXPECT_EQ(listener.Markers(), (std::vector<double>{7}));
}

TEST(TcpListenLoopTest, ServerThatHangsUpAtOnceIsRetriedAfterGrowingWaits) {
  // Accepted and closed twice without a byte: the waits grow as for a
  // refusal. After a connection that brought a frame they start again.
  KissTestServer server;
  server.Serve({ConnectionScript().Close(), ConnectionScript().Close(),
                ConnectionScript().Send(Telemetry(5)).Close(),
                ConnectionScript().Send(Telemetry(6)).HoldOpen()});
  Listener listener("127.0.0.1", server.Port());
  listener.Run(2);
  const std::string prefix =
      "127.0.0.1:" + std::to_string(server.Port()) + ": connection closed by the server";
  EXPECT_EQ(listener.retries,
            (std::vector<std::string>{prefix + ", retrying in 1 s", prefix + ", retrying in 2 s",
                                      prefix + ", retrying in 1 s"}));
  EXPECT_EQ(listener.Markers(), (std::vector<double>{5, 6}));
}

TEST(TcpListenLoopTest, HostThatDoesNotResolveIsRetriedNotFatal) {
  Listener listener(UnresolvableHost(), 8001);
  listener.Run(1, 2);
  ASSERT_EQ(listener.retries.size(), 2u);
  EXPECT_EQ(listener.retries[0], UnresolvableHost() + ":8001: host not found, retrying in 1 s");
  EXPECT_EQ(listener.retries[1], UnresolvableHost() + ":8001: host not found, retrying in 2 s");
  EXPECT_EQ(listener.connections, 0);
}

TEST(TcpListenLoopTest, TenMegabytesOfGarbageThenAFrame) {
  std::mt19937 random(5);
  ByteString garbage(10 << 20);
  for (auto& b : garbage) b = static_cast<std::uint8_t>(random() % 0xC0);  // no FEND: one long skip
  ByteString noisy(1 << 20);
  for (auto& b : noisy) b = static_cast<std::uint8_t>(random());  // FENDs and escapes among them
  KissTestServer server;
  server.Serve({ConnectionScript().Send(garbage).Send(noisy).Send(Telemetry(8)).HoldOpen()});
  Listener listener("127.0.0.1", server.Port());
  std::uint64_t wanted = 0;
  {
    // How many records the noise itself makes (random frames that happen to
    // look like telemetry are vanishingly rare, but count them anyway).
    LoadState file;
    file.Decoder.DecodeBytes(noisy.data(), noisy.size());
    wanted = static_cast<std::uint64_t>(file.Store.Count()) + 1;
  }
  listener.Run(wanted);
  ASSERT_EQ(listener.state.Store.Count(), static_cast<int>(wanted));
  EXPECT_EQ(listener.Markers().back(), 8);
}

TEST(TcpListenLoopTest, SilentServerKeepsTheConnectionAndStopEndsTheLoop) {
  KissTestServer server;
  const ByteString half = Telemetry(2);
  server.Serve({ConnectionScript()
                    .Send(Telemetry(1) + ByteString(half.begin(), half.begin() + 60))
                    .HoldOpen()});
  Listener listener("127.0.0.1", server.Port());
  std::thread stopper([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (listener.records < 1 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Then some silence, several ticks long, with half a frame pending.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    listener.StopFromAnotherThread();
  });
  listener.Run(100);
  stopper.join();
  EXPECT_EQ(listener.Markers(), (std::vector<double>{1}));
  EXPECT_TRUE(listener.retries.empty());  // silence is not a lost connection
  EXPECT_EQ(listener.connections, 1);
}

}  // namespace
}  // namespace orvilex
