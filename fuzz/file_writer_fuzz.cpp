// The file writer under injected failures: the bytes of the input are
// written through WriteFileAtomically into a directory of this process, over
// an old file or none, while the first bytes choose what goes wrong: nothing,
// the progress callback saying stop, produce giving up or running out of
// memory part-way, the target being a directory, a link to another file, or
// an input of the load. Checks:
//   - a write that succeeded left exactly the produced bytes, in a regular
//     file (a link there replaced, the file it named untouched);
//   - a write that failed left the old file byte for byte (or no file);
//   - the directory holds no temporary file afterwards, whatever happened.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "export/file_writer.h"
#include "fuzz_check.h"

namespace {

void Clear(const std::string& dir);

const std::string& Directory() {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvilex-writer-fuzz-XXXXXX";
    FUZZ_CHECK(::mkdtemp(&pattern[0]) != nullptr);
    static const std::string* const kept = new std::string(pattern + "/");  // outlives atexit
    std::atexit([] {
      Clear(*kept);
      ::rmdir(kept->c_str());
    });
    return pattern + "/";
  }();
  return dir;
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  FUZZ_CHECK(d != nullptr);
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  ::closedir(d);
  return names;
}

void Clear(const std::string& dir) {
  for (const std::string& name : Entries(dir)) {
    const std::string p = dir + name;
    if (::unlink(p.c_str()) != 0) FUZZ_CHECK(::rmdir(p.c_str()) == 0);
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteRaw(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  FUZZ_CHECK(out.good());
}

enum class Fault {
  None,
  ProgressStops,
  ProduceGivesUp,
  OutOfMemory,
  Directory,
  Link,
  Input,
  Count
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const Fault fault = static_cast<Fault>(data[0] % static_cast<int>(Fault::Count));
  const bool oldFile = (data[1] & 1) != 0;
  const int repeats = 1 + data[2];             // the piece is written this many times
  const int failAt = data[3] % (repeats + 1);  // the piece at which produce fails
  const std::string piece(reinterpret_cast<const char*>(data) + 4, size - 4);
  const std::string old = "old bytes\r\n" + piece.substr(0, piece.size() / 2);

  const std::string& dir = Directory();
  Clear(dir);
  const std::string target = dir + (data[1] & 2 ? "pass.csv" : std::string(200, 'n') + ".tlm");
  const std::string other = dir + "other.txt";
  if (fault == Fault::Directory) {
    FUZZ_CHECK(::mkdir(target.c_str(), 0755) == 0);
  } else if (fault == Fault::Link) {
    WriteRaw(other, old);
    FUZZ_CHECK(::symlink("other.txt", target.c_str()) == 0);
  } else if (oldFile || fault == Fault::Input) {
    WriteRaw(target, old);
  }

  orvilex::WriteOptions options;
  if (fault == Fault::Input) {
    struct stat info {};
    FUZZ_CHECK(::stat(target.c_str(), &info) == 0);
    options.Inputs.push_back(orvilex::IdentityOfStat(info));
  }
  const std::uint64_t stopAt = static_cast<std::uint64_t>(failAt) * piece.size();
  if (fault == Fault::ProgressStops) {
    options.Progress = [stopAt](std::uint64_t written) { return written < stopAt; };
  }
  std::string produced;
  const orvilex::Status status = orvilex::WriteFileAtomically(
      target,
      [&](orvilex::ByteSink& sink) {
        for (int i = 0; i < repeats; ++i) {
          if (i == failAt && fault == Fault::ProduceGivesUp) throw orvilex::AbandonWrite{};
          if (i == failAt && fault == Fault::OutOfMemory) throw std::bad_alloc();
          sink.Write(piece);
          produced += piece;
        }
      },
      options);

  const bool mustFail =
      fault == Fault::Directory || fault == Fault::Input ||
      ((fault == Fault::ProduceGivesUp || fault == Fault::OutOfMemory) && failAt < repeats);
  if (mustFail) FUZZ_CHECK(!status.Ok());
  if (fault == Fault::Input) FUZZ_CHECK(status.Error == orvilex::kIsAnInputFile);
  if (status.Ok()) {
    struct stat info {};
    FUZZ_CHECK(::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode));
    FUZZ_CHECK(ReadFile(target) == produced);
  } else if (fault == Fault::Directory) {
    struct stat info {};
    FUZZ_CHECK(::lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
  } else if (fault == Fault::Link) {
    struct stat info {};
    FUZZ_CHECK(::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode));
  } else if (oldFile || fault == Fault::Input) {
    FUZZ_CHECK(ReadFile(target) == old);
  } else {
    FUZZ_CHECK(::access(target.c_str(), F_OK) != 0);
  }
  if (fault == Fault::Link) FUZZ_CHECK(ReadFile(other) == old);
  // Nothing but the target (and the file a link named) is left.
  for (const std::string& name : Entries(dir)) {
    FUZZ_CHECK(dir + name == target || dir + name == other);
  }
  return 0;
}
