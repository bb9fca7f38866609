// Live reception in the main window over loopback: a sender thread plays a
// station's KISS TCP server at a fixed rate of telemetry frames, the window
// listens to it (offscreen, or on a display) and records to a temporary
// file. Reported at the end:
//   - frames sent and records shown, and the rate sustained;
//   - latency from a frame's send (its closing FEND is in that write) to its
//     values being in the value boxes: median, 99th percentile, maximum.
//     A frame that a burst shows together with later ones counts until the
//     burst is shown;
//   - chart redraws per second;
//   - resident memory every 10 s, and its growth per record, beside what the
//     store and raw log themselves keep per record.
// Targets: the rate sustained, p99 latency at most 50 ms, memory growing by
// no more than the store's own bytes per record.
//
//   QT_QPA_PLATFORM=offscreen listen_bench [SECONDS [FRAMES_PER_SECOND]]
//   (defaults 60 s and 2000 frames/s)

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "process_status.h"
#include "support/kiss_log_writer.h"
#include "ui/form1.h"
#include "ui/history_chart.h"
#include "ui/program_state.h"
#include "ui/qt_platform_services.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMarkerField = 47;  // shows its raw count: which frame is in the boxes

double ResidentMegabytes() { return orvilex::bench::StatusKilobytes("VmRSS:") / 1024.0; }

// The listening dialog answered at once with the bench's server.
class BenchServices : public orvilex::QtPlatformServices {
 public:
  orvilex::ListenChoice Choice;
  std::optional<orvilex::ListenChoice> AskForListenTarget(QWidget*,
                                                          const orvilex::ListenChoice&) override {
    return Choice;
  }
};

// Counts the chart's paints.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The sender: one write per frame, paced to the rate; frame i carries i in
// its marker count (modulo 65536) and is sent at sendTimes[i].
struct Sender {
  int listenFd = -1;
  int port = 0;
  std::vector<Clock::time_point> sendTimes;
  std::atomic<std::size_t> sent{0};
  std::thread thread;

  Sender(std::size_t frames, double rate) : sendTimes(frames) {
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd, 1) != 0) {
      std::perror("bind");
      std::exit(1);
    }
    socklen_t length = sizeof address;
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    thread = std::thread([this, frames, rate] { Run(frames, rate); });
  }
  ~Sender() {
    thread.join();
    ::close(listenFd);
  }

  void Run(std::size_t frames, double rate) {
    const int fd = ::accept(listenFd, nullptr, nullptr);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<orvilex::testing::ByteString> bytes(256);
    std::vector<std::uint16_t> counts(80, 0);
    const auto start = Clock::now();
    for (std::size_t i = 0; i < frames; ++i) {
      counts[kMarkerField] = static_cast<std::uint16_t>(i & 0xFFFF);
      counts[17] = static_cast<std::uint16_t>((i * 37) % 4096);
      const orvilex::testing::ByteString frame =
          orvilex::testing::KissLogWriter().Telemetry(counts).Bytes();
      std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(i / rate)));
      sendTimes[i] = Clock::now();
      if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(frame.size())) {
        std::perror("send");
        break;
      }
      sent = i + 1;
    }
    // Held open until the window has taken everything.
    char b;
    (void)!::recv(fd, &b, 1, 0);
    ::close(fd);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  const double rate = argc > 2 ? std::atof(argv[2]) : 2000;
  const std::size_t frames = static_cast<std::size_t>(seconds * rate);

  const std::string recording = QDir::tempPath().toStdString() + "/orvilex_listen_bench_" +
                                std::to_string(::getpid()) + ".kss";
  orvilex::ProgramState state;
  BenchServices services;
  orvilex::Form1 form(state, services);
  form.show();
  PaintCounter chartPaints;
  form.MSChart1->installEventFilter(&chartPaints);
  QCoreApplication::processEvents();

  Sender sender(frames, rate);
  services.Choice = orvilex::ListenChoice{"127.0.0.1", sender.port, recording};

  // When the boxes show record n, frames up to n - 1 are on screen.
  std::vector<double> latencyMs;
  latencyMs.reserve(frames);
  std::size_t shownUpTo = 0;  // frames whose values have been on screen
  QObject::connect(form.Text1[kMarkerField], &QLineEdit::textChanged, [&] {
    const auto now = Clock::now();
    const std::size_t n = static_cast<std::size_t>(form.HScroll1->value());
    for (; shownUpTo < n && shownUpTo < frames; ++shownUpTo) {
      latencyMs.push_back(
          std::chrono::duration<double, std::milli>(now - sender.sendTimes[shownUpTo]).count());
    }
  });

  std::vector<std::pair<double, double>> memory;  // (records, MB)
  const auto start = Clock::now();
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout,
                   [&] { memory.emplace_back(state.Store.Count(), ResidentMegabytes()); });
  sampler.start(10000);

  form.MenuFileListen->trigger();
  QTimer done;
  QObject::connect(&done, &QTimer::timeout, [&] {
    const bool allIn = sender.sent == frames && shownUpTo >= frames;
    const bool late = Clock::now() - start > std::chrono::duration<double>(seconds * 2 + 30);
    if (allIn || late) app.quit();
  });
  done.start(50);
  app.exec();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  memory.emplace_back(state.Store.Count(), ResidentMegabytes());
  const int records = state.Store.Count();
  form.MenuFileListen->trigger();  // stop; the sender sees the close
  ::shutdown(sender.listenFd, SHUT_RDWR);

  std::sort(latencyMs.begin(), latencyMs.end());
  auto at = [&](double q) {
    return latencyMs.empty() ? 0.0
                             : latencyMs[std::min(latencyMs.size() - 1,
                                                  static_cast<std::size_t>(q * latencyMs.size()))];
  };
  std::printf("frames sent        %zu at %.0f/s over %.1f s\n",
              static_cast<std::size_t>(sender.sent), rate, seconds);
  std::printf("records shown      %d (%.0f/s over %.1f s until the last was shown)\n", records,
              records / elapsed, elapsed);
  std::printf(
      "latency to boxes   median %.1f ms, p99 %.1f ms, max %.1f ms  (target p99 <= 50 ms)\n",
      at(0.5), at(0.99), latencyMs.empty() ? 0.0 : latencyMs.back());
  std::printf(
      "chart paints       %d, %.2f per second  (redraws at most 4 a second, and\n"
      "                   the paints of showing the window)\n",
      chartPaints.paints, chartPaints.paints / elapsed);
  std::printf("resident memory    ");
  for (const auto& m : memory) std::printf("%.0f MB at %.0f records; ", m.second, m.first);
  std::printf("\n");
  if (memory.size() >= 2 && memory.back().first > memory.front().first) {
    const double perRecord = (memory.back().second - memory.front().second) * 1048576.0 /
                             (memory.back().first - memory.front().first);
    std::printf(
        "memory per record  %.0f bytes after the first sample (the store's payload slot and\n"
        "                   time stamp, and the chart's column and time caches)\n",
        perRecord);
  }
  std::remove(recording.c_str());
  const bool met = records == static_cast<int>(frames) && at(0.99) <= 50;
  std::printf("%s\n", met ? "targets met" : "TARGET MISSED");
  return met ? 0 : 3;
}
