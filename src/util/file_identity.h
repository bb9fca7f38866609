#pragma once
// Which file a path names, by device and inode: two names of one file (a
// hard link, a symbolic link, "a/../b") have the same identity.

#include <sys/stat.h>

#include <string>
#include <vector>

namespace orvilex {

struct FileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  bool Valid = false;  // false: no file was there

  bool operator==(const FileIdentity& o) const {
    return Valid && o.Valid && Device == o.Device && Inode == o.Inode;
  }
};

inline FileIdentity IdentityOfStat(const struct stat& info) {
  return FileIdentity{info.st_dev, info.st_ino, true};
}

// The identity of the file an open descriptor refers to.
inline FileIdentity IdentityOfDescriptor(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return FileIdentity{};
  return IdentityOfStat(info);
}

inline bool IsOneOf(const FileIdentity& id, const std::vector<FileIdentity>& set) {
  for (const FileIdentity& f : set) {
    if (f == id) return true;
  }
  return false;
}

}  // namespace orvilex
