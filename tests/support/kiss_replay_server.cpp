// orvilex-kiss-replay: the KISS test server playing a station for a person
// at the window. Serves the frames of a KISS log on 127.0.0.1:PORT, one
// frame every MS milliseconds, to each connection in turn (up to 100), and
// runs until SIGINT or SIGTERM.
//
//   orvilex-kiss-replay LOG PORT [MS]      (MS defaults to 1000)

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/kiss_test_server.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: orvilex-kiss-replay LOG PORT [MS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const orvilex::testing::ByteString log((std::istreambuf_iterator<char>(in)), {});
  if (!in && !in.eof()) {
    std::fprintf(stderr, "orvilex-kiss-replay: %s cannot be read\n", argv[1]);
    return 1;
  }
  const int pause = argc > 3 ? std::atoi(argv[3]) : 1000;
  // One write per frame (from a FEND up to the FEND that closes it).
  orvilex::testing::ConnectionScript script;
  std::size_t from = 0;
  for (std::size_t i = 1; i < log.size(); ++i) {
    if (log[i] != 0xC0 || i == from) continue;
    if (i - from > 1) {
      script.Send(orvilex::testing::ByteString(log.begin() + static_cast<long>(from),
                                               log.begin() + static_cast<long>(i) + 1));
      if (log[from + 1] != 9) script.Pause(pause);  // a time stamp goes with its frame
    }
    from = i;
  }
  script.HoldOpen();

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the server thread inherits the mask
  orvilex::testing::KissTestServer server(std::atoi(argv[2]));
  server.Serve(std::vector<orvilex::testing::ConnectionScript>(100, script));
  std::fprintf(stderr, "orvilex-kiss-replay: serving %s on 127.0.0.1:%d\n", argv[1], server.Port());
  int signal = 0;
  sigwait(&stop, &signal);
  server.Stop();
  return 0;
}
