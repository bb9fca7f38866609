#pragma once
// A file opened to be read as input: every input file is read through here.
// Only the bytes a regular file held when it was opened are read, so a file
// that grows while it is read cannot keep a load going; the open does not
// wait for a writer (FIFOs) or a carrier (devices).

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/file_identity.h"
#include "util/status.h"

namespace orvilex {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens path for reading; fails for a directory.
  Status Open(const std::string& path);
  bool IsRegularFile() const { return regular_; }
  bool IsCharacterDevice() const { return characterDevice_; }
  // From now on a character device is read as its bytes come (Read waits
  // for them), until it ends.
  void ReadDeviceAsItComes();
  std::uint64_t SizeAtOpen() const { return size_; }
  const FileIdentity& Identity() const { return identity_; }  // the file opened

  // Reads up to size bytes into buffer; 0 at the end of what the file held
  // at open, or when reading failed (Error() then says why). Only regular
  // files (and devices after ReadDeviceAsItComes) are read; others give
  // nothing.
  std::size_t Read(void* buffer, std::size_t size);
  // Back to the first byte (regular files only).
  bool Rewind();
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  bool regular_ = false;
  bool characterDevice_ = false;
  bool deviceReads_ = false;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  FileIdentity identity_;
  std::string error_;
};

}  // namespace orvilex
