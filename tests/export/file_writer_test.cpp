// Export files are replaced atomically: a failed write leaves an existing
// file as it was and no temporary file behind.

#include "export/file_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvilex {
namespace {

// Whether it was written; the reason into *error otherwise.
bool Written(const orvilex::Status& status, std::string* error) {
  *error = status.Error;
  return status.Ok();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteRaw(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    ::closedir(d);
  }
  return names;
}

class FileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "file_writer_test_" + std::to_string(::getpid()) + "/";
    ASSERT_EQ(::mkdir(dir_.c_str(), 0755), 0);
  }
  void TearDown() override {
    for (const std::string& name : Entries(dir_)) {
      const std::string p = dir_ + name;
      if (::unlink(p.c_str()) != 0) ::rmdir(p.c_str());
    }
    ::rmdir(dir_.c_str());
  }
  static std::function<void(ByteSink&)> Bytes(const std::string& text) {
    return [text](ByteSink& sink) { sink.Write(text); };
  }
  std::string dir_;
};

TEST_F(FileWriterTest, WritesANewFile) {
  std::string error;
  const std::string bytes("a;b;\r\n\xB5T\0x", 9);
  ASSERT_TRUE(Written(WriteFileAtomically(dir_ + "new.csv", Bytes(bytes)), &error)) << error;
  EXPECT_EQ(ReadFile(dir_ + "new.csv"), bytes);
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"new.csv"}));
}

TEST_F(FileWriterTest, ReplacesAnExistingFileKeepingItsMode) {
  const std::string path = dir_ + "old.tlm";
  WriteRaw(path, "old bytes that are longer than the new ones\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  std::string error;
  ASSERT_TRUE(Written(WriteFileAtomically(path, Bytes("new\r\n")), &error)) << error;
  EXPECT_EQ(ReadFile(path), "new\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"old.tlm"}));
}

TEST_F(FileWriterTest, TargetThatIsADirectory) {
  const std::string path = dir_ + "pass.csv";
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  std::string error;
  EXPECT_FALSE(Written(WriteFileAtomically(path, Bytes("x")), &error));
  EXPECT_EQ(error, "Is a directory");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"pass.csv"}));
}

TEST_F(FileWriterTest, DirectoryThatDoesNotExist) {
  std::string error;
  EXPECT_FALSE(Written(WriteFileAtomically(dir_ + "missing/pass.csv", Bytes("x")), &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_TRUE(Entries(dir_).empty());
  EXPECT_FALSE(Written(WriteFileAtomically("", Bytes("x")), &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(FileWriterTest, FailedWriteKeepsTheExistingFile) {
  const std::string path = dir_ + "keep.csv";
  const std::string old = "caption;\r\n1.00;\r\n";
  WriteRaw(path, old);

  // Let writing stop with EFBIG after 4 KiB, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const bool ok = Written(WriteFileAtomically(path, Bytes(std::string(3 << 20, 'x'))), &error);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, SIG_DFL);

  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "File too large");
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"keep.csv"}));
}

// A write given up half-way (the progress callback says no, or produce runs
// out of memory) keeps the existing file and leaves no temporary file.
TEST_F(FileWriterTest, AbandonedWriteKeepsTheExistingFile) {
  const std::string path = dir_ + "keep.csv";
  const std::string old = "caption;\r\n1.00;\r\n";
  WriteRaw(path, old);
  auto big = [](ByteSink& sink) {
    const std::string line(1000, 'x');
    for (int i = 0; i < 5000; ++i) sink.Write(line);
  };
  WriteOptions stop;
  std::uint64_t seen = 0;
  stop.Progress = [&](std::uint64_t bytes) {
    seen = bytes;
    return bytes < (2u << 20);
  };
  Status status = WriteFileAtomically(path, big, stop);
  EXPECT_EQ(status.Error, kWriteAbandoned);
  EXPECT_GE(seen, 2u << 20);
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"keep.csv"}));

  status = WriteFileAtomically(path, [](ByteSink& sink) {
    sink.Write(std::string(3 << 20, 'y'));
    throw std::bad_alloc();
  });
  EXPECT_EQ(status.Error, "Cannot allocate memory");
  EXPECT_EQ(ReadFile(path), old);
  status = WriteFileAtomically(path, [](ByteSink& sink) {
    sink.Write("half");
    throw AbandonWrite{};
  });
  EXPECT_EQ(status.Error, kWriteAbandoned);
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"keep.csv"}));
}

// The inputs of the load are never written over, by whatever name; a link
// at the path is replaced, not followed.
TEST_F(FileWriterTest, InputsAreNotWrittenOverAndLinksAreReplaced) {
  const std::string input = dir_ + "log.kss";
  WriteRaw(input, "log bytes");
  struct stat info {};
  ASSERT_EQ(::stat(input.c_str(), &info), 0);
  WriteOptions options;
  options.Inputs.push_back(IdentityOfStat(info));
  ASSERT_EQ(::link(input.c_str(), (dir_ + "hard.csv").c_str()), 0);
  ASSERT_EQ(::symlink("log.kss", (dir_ + "soft.csv").c_str()), 0);
  EXPECT_EQ(WriteFileAtomically(input, Bytes("x"), options).Error, kIsAnInputFile);
  EXPECT_EQ(WriteFileAtomically(dir_ + "hard.csv", Bytes("x"), options).Error, kIsAnInputFile);
  options.ExplicitlyNamed = true;
  EXPECT_EQ(WriteFileAtomically(dir_ + "./log.kss", Bytes("x"), options).Error, kIsAnInputFile);
  // The link is replaced by a file of its own; the log it named stays.
  std::string error;
  ASSERT_TRUE(Written(WriteFileAtomically(dir_ + "soft.csv", Bytes("new"), options), &error))
      << error;
  EXPECT_EQ(ReadFile(input), "log bytes");
  ASSERT_EQ(::lstat((dir_ + "soft.csv").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(ReadFile(dir_ + "soft.csv"), "new");
}

// The temporary file's name is short whatever the target's: a 255-byte
// name, the longest there is, can be written.
TEST_F(FileWriterTest, LongestFileName) {
  const std::string name(251, 'n');
  EXPECT_EQ(TemporaryFilePrefix(name + ".csv").size(), TemporaryFilePrefix("a.csv").size());
  std::string error;
  ASSERT_TRUE(Written(WriteFileAtomically(dir_ + name + ".csv", Bytes("x")), &error)) << error;
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{name + ".csv"}));
}

// Bytes that tell every position apart, in pieces of many sizes.
std::string Pattern(std::size_t size) {
  std::string text(size, '\0');
  std::uint32_t x = 12345;
  for (char& c : text) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return text;
}

// A file of tens of MiB is handed to the disk in steps while it is written;
// the old file stays as it was until the new one is complete, and a write
// that fails after some steps still leaves it alone.
TEST_F(FileWriterTest, LargeFileReplacesTheOldOneOnlyWhenComplete) {
  const std::string path = dir_ + "big.csv";
  const std::string old = "old;\r\n";
  WriteRaw(path, old);
  const std::string bytes = Pattern(40 << 20);
  std::vector<std::string> seenWhileWriting;
  auto produce = [&](ByteSink& sink) {
    std::size_t at = 0;
    for (std::size_t piece = 1; at < bytes.size(); piece = piece * 3 % 3000017 + 1) {
      const std::size_t n = std::min(piece, bytes.size() - at);
      sink.Write(bytes.data() + at, n);
      at += n;
      if (seenWhileWriting.size() < 3 && at > (seenWhileWriting.size() + 1) * (12u << 20)) {
        seenWhileWriting.push_back(ReadFile(path));
      }
    }
  };
  std::string error;
  ASSERT_TRUE(Written(WriteFileAtomically(path, produce), &error)) << error;
  EXPECT_EQ(seenWhileWriting, std::vector<std::string>(3, old));
  EXPECT_TRUE(ReadFile(path) == bytes);
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"big.csv"}));

  // Stops with EFBIG after 20 MiB, a few write-back steps into the file.
  WriteRaw(path, old);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 20 << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = Written(WriteFileAtomically(path, Bytes(bytes)), &error);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "File too large");
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"big.csv"}));
}

TEST(StringSinkTest, CollectsBytes) {
  StringSink sink;
  sink.Write("ab", 2);
  sink.Write(std::string("\0c", 2));
  EXPECT_EQ(sink.text, std::string("ab\0c", 4));
}

}  // namespace
}  // namespace orvilex
