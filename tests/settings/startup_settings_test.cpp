// The optional conf.ini beside the program: screenshot directory and whether
// the screenshot button is shown.

#include "settings/startup_settings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvilex {
namespace {

struct Case {
  const char* name;
  const char* text;
  const char* imageDirectory;
  bool visible;
};

const Case kCases[] = {
    {"empty file", "", "/opt/orvilex/", true},
    {"example", "# screenshots\nIMAGE_PATH = /home/Pictures/\nSCREENSHOT = yes\n",
     "/home/Pictures/", true},
    // Keys and YES without regard to case; the directory keeps its case and
    // gets a final separator.
    {"lower-case key", "image_path=/srv/Shots\n", "/srv/Shots/", true},
    {"mixed-case yes", "Screenshot = Yes\n", "/opt/orvilex/", true},
    {"no", "SCREENSHOT=NO\n", "/opt/orvilex/", false},
    {"nothing after =", "SCREENSHOT=\n", "/opt/orvilex/", false},
    {"other value", "SCREENSHOT=YESS\n", "/opt/orvilex/", false},
    {"yes with blanks", "   SCREENSHOT   =   YES   \n", "/opt/orvilex/", true},
    // Comments only when "#" is the first character.
    {"comment", "#IMAGE_PATH=/x/\n#SCREENSHOT=NO\n", "/opt/orvilex/", true},
    {"blank before #", "  # SCREENSHOT=NO\n", "/opt/orvilex/", true},
    {"blank before # without =", "  # no equals here\nSCREENSHOT=NO\n", "/opt/orvilex/", false},
    {"line without =", "IMAGE_PATH /x/\nSCREENSHOT NO\n", "/opt/orvilex/", true},
    // A later line overrides; other keys are ignored.
    {"later line wins", "SCREENSHOT=NO\nIMAGE_PATH=/a/\nSCREENSHOT=yes\nIMAGE_PATH=/b/\n", "/b/",
     true},
    {"other keys", "COLOR=red\nIMAGE_PATHS=/x/\nSCREEN=NO\n", "/opt/orvilex/", true},
    {"= in the value", "IMAGE_PATH=/a=b/c\n", "/a=b/c/", true},
    // Files written on Windows end their lines in CR LF.
    {"CR LF", "IMAGE_PATH=/srv/Shots/\r\nSCREENSHOT=YES\r\n", "/srv/Shots/", true},
    {"CR LF no", "SCREENSHOT=NO\r\n", "/opt/orvilex/", false},
    {"no final line break", "SCREENSHOT=NO", "/opt/orvilex/", false},
    // An empty directory means the program's directory (used verbatim it
    // would put screenshots into the root directory), and like any later
    // line it overrides an earlier one.
    {"empty directory", "IMAGE_PATH=\n", "/opt/orvilex/", true},
    {"empty directory after a path", "IMAGE_PATH=/srv/Shots/\nIMAGE_PATH =  \n", "/opt/orvilex/",
     true},
    {"path after an empty directory", "IMAGE_PATH=\nIMAGE_PATH=/b\n", "/b/", true},
    // A byte-order mark from a Windows editor is not part of the first key;
    // anywhere else it is an ordinary byte.
    {"BOM before the first key", "\xEF\xBB\xBFSCREENSHOT=NO\r\n", "/opt/orvilex/", false},
    {"BOM before a comment", "\xEF\xBB\xBF# SCREENSHOT=NO\nIMAGE_PATH=/a/\n", "/a/", true},
    {"BOM on a later line", "IMAGE_PATH=/a/\n\xEF\xBB\xBFSCREENSHOT=NO\n", "/a/", true},
    {"half a BOM", "\xEF\xBBSCREENSHOT=NO\n", "/opt/orvilex/", true},
};

TEST(ParseStartupSettingsTest, Examples) {
  for (const Case& c : kCases) {
    const StartupSettings s = ParseStartupSettings(c.text, "/opt/orvilex");
    EXPECT_EQ(s.ImageDirectory, c.imageDirectory) << c.name;
    EXPECT_EQ(s.ScreenshotButtonVisible, c.visible) << c.name;
  }
}

// The KISS TCP server that listening proposes.
TEST(ParseStartupSettingsTest, KissServer) {
  struct KissCase {
    const char* text;
    const char* host;
    int port;
  };
  const KissCase cases[] = {
      {"", "127.0.0.1", 8001},
      {"KISS_HOST = Station.Local\nkiss_port=8100\n", "Station.Local", 8100},
      {"KISS_HOST=10.0.0.2\r\nKISS_PORT=65535\r\n", "10.0.0.2", 65535},
      {"KISS_HOST=::1\n", "::1", 8001},
      // Values that name no host or port leave the default.
      {"KISS_HOST=\nKISS_PORT=0\n", "127.0.0.1", 8001},
      {"KISS_HOST=two words\nKISS_PORT=65536\n", "127.0.0.1", 8001},
      {"KISS_PORT=80x\n", "127.0.0.1", 8001},
      {"KISS_PORT=-1\n", "127.0.0.1", 8001},
      {"KISS_PORT=8002\nKISS_PORT=8003\n", "127.0.0.1", 8003},
  };
  for (const KissCase& c : cases) {
    const StartupSettings s = ParseStartupSettings(c.text, "/opt/orvilex");
    EXPECT_EQ(s.KissHost, c.host) << c.text;
    EXPECT_EQ(s.KissPort, c.port) << c.text;
  }
}

TEST(ParseStartupSettingsTest, ProgramDirectoryWithItsSeparator) {
  EXPECT_EQ(ParseStartupSettings("", "/opt/orvilex/").ImageDirectory, "/opt/orvilex/");
}

TEST(ParseStartupSettingsTest, GarbageAndLongLinesAreHarmless) {
  std::string garbage;
  std::uint32_t state = 7;
  for (int i = 0; i < 100000; ++i) {
    state = state * 1664525u + 1013904223u;
    garbage.push_back(static_cast<char>(state >> 24));
  }
  garbage += "\nSCREENSHOT=NO\n";
  EXPECT_FALSE(ParseStartupSettings(garbage, "/opt/orvilex").ScreenshotButtonVisible);

  const std::string longLine = "IMAGE_PATH=/" + std::string(1 << 20, 'd') + "\nSCREENSHOT=NO\n";
  const StartupSettings s = ParseStartupSettings(longLine, "/opt/orvilex");
  EXPECT_EQ(s.ImageDirectory.size(), (1u << 20) + 2);
  EXPECT_FALSE(s.ScreenshotButtonVisible);

  const std::string withNul("SCREENSHOT=NO\n\0\0\0=\nIMAGE_PATH=/z/\n", 32);
  const StartupSettings n = ParseStartupSettings(withNul, "/opt/orvilex");
  EXPECT_FALSE(n.ScreenshotButtonVisible);
  EXPECT_EQ(n.ImageDirectory, "/z/");
}

class ReadStartupSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "settings_test_" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(dir_.c_str(), 0755), 0);
  }
  void TearDown() override {
    std::remove((dir_ + "/conf.ini").c_str());
    ::rmdir((dir_ + "/conf.ini").c_str());
    ::rmdir(dir_.c_str());
  }
  std::string dir_;
};

TEST_F(ReadStartupSettingsTest, WithoutConfIni) {
  const StartupSettings s = ReadStartupSettings(dir_);
  EXPECT_EQ(s.ImageDirectory, dir_ + "/");
  EXPECT_TRUE(s.ScreenshotButtonVisible);
}

TEST_F(ReadStartupSettingsTest, ReadsTheFile) {
  std::ofstream(dir_ + "/conf.ini", std::ios::binary)
      << "# screenshots\r\nIMAGE_PATH = /home/Pictures\r\nSCREENSHOT = no\r\n";
  const StartupSettings s = ReadStartupSettings(dir_);
  EXPECT_EQ(s.ImageDirectory, "/home/Pictures/");
  EXPECT_FALSE(s.ScreenshotButtonVisible);
}

TEST_F(ReadStartupSettingsTest, ConfIniThatIsADirectory) {
  ASSERT_EQ(::mkdir((dir_ + "/conf.ini").c_str(), 0755), 0);
  const StartupSettings s = ReadStartupSettings(dir_ + "/");
  EXPECT_EQ(s.ImageDirectory, dir_ + "/");
  EXPECT_TRUE(s.ScreenshotButtonVisible);
}

// A conf.ini that is not a regular file is ignored like a missing one, and
// reading it never waits (a FIFO without a writer).
TEST_F(ReadStartupSettingsTest, ConfIniThatIsNotARegularFileIsIgnored) {
  ASSERT_EQ(::mkfifo((dir_ + "/conf.ini").c_str(), 0644), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const StartupSettings s = ReadStartupSettings(dir_);
    ::_exit(s.ImageDirectory == dir_ + "/" && s.ScreenshotButtonVisible ? 0 : 1);
  }
  int status = -1;
  for (int waited = 0; waited < 2000; ++waited) {
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    ::usleep(10000);
  }
  if (!WIFEXITED(status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  std::remove((dir_ + "/conf.ini").c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "blocked or read the FIFO";

  // A link to a device: the defaults, not what the device gives.
  ASSERT_EQ(::symlink("/dev/zero", (dir_ + "/conf.ini").c_str()), 0);
  const StartupSettings s = ReadStartupSettings(dir_);
  EXPECT_EQ(s.ImageDirectory, dir_ + "/");
  EXPECT_TRUE(s.ScreenshotButtonVisible);
}

}  // namespace
}  // namespace orvilex
