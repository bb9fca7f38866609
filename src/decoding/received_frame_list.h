#pragma once
// Frames read from an export of a station network, each with its reception
// time and its place in the file, before they are decoded: what the readers
// of such exports give, independent of the record store.
//
// Frame bytes are kept in blocks that never move, so a frame's bytes stay
// where they are while the list grows and is sorted.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace orvilex {

// Memory from malloc, which can shrink in place with realloc.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using MallocBlock = std::unique_ptr<char, FreeDeleter>;

class ReceivedFrameList {
 public:
  struct Frame {
    std::int64_t Milliseconds;  // reception time, since 1970-01-01 UTC
    std::uint64_t Place;        // line (from 1) or index (from 0) in the file
    const std::uint8_t* Bytes;  // the AX.25 frame, destination address first
    std::size_t Size;
  };

  // Which frames are worth keeping (all when none is set); a frame that is
  // not kept still counts as an entry read.
  using KeepFilter = bool (*)(const std::uint8_t* bytes, std::size_t size);

  ReceivedFrameList();
  ~ReceivedFrameList();
  ReceivedFrameList(const ReceivedFrameList&) = delete;
  ReceivedFrameList& operator=(const ReceivedFrameList&) = delete;

  // Room for a frame of size bytes, to be filled and then kept with Add.
  std::uint8_t* Reserve(std::size_t size);
  // Keeps the size bytes last reserved as a frame.
  void Add(std::int64_t milliseconds, std::uint64_t place, std::size_t size);
  // Keeps a copy of size bytes as a frame.
  void AddCopy(std::int64_t milliseconds, std::uint64_t place, const std::uint8_t* bytes,
               std::size_t size);
  // Keeps the content of bytes as a frame; a long frame takes the vector's
  // storage instead of a copy, leaving bytes empty.
  void AddTaken(std::int64_t milliseconds, std::uint64_t place, std::vector<std::uint8_t>& bytes);

  void KeepOnly(KeepFilter filter) { keep_ = filter; }
  // Whether a frame passes the filter.
  bool Keeps(const std::uint8_t* bytes, std::size_t size) const {
    return !keep_ || keep_(bytes, size);
  }
  // A frame whose bytes lie in memory the list keeps (Keep); the filter is
  // not asked again.
  void AddExternal(std::int64_t milliseconds, std::uint64_t place, const std::uint8_t* bytes,
                   std::size_t size) {
    ++entries_;
    frames_.push_back(Frame{milliseconds, place, bytes, size});
  }
  // An entry read but not kept (the filter said no).
  void CountUnkept() { ++entries_; }
  // Memory that frames added with AddExternal lie in.
  void Keep(MallocBlock block) { external_.push_back(std::move(block)); }

  // An entry that could not be read, at place (room reserved for it goes back).
  void Skip(std::uint64_t place);

  // Orders the frames by reception time; equal times keep their order.
  void SortByReceptionTime();

  // Forgets every frame and skipped entry (the filter stays).
  void Clear();

  const std::vector<Frame>& Frames() const { return frames_; }
  std::uint64_t Entries() const { return entries_; }  // frames added, kept or not
  std::uint64_t Skipped() const { return skipped_; }
  std::uint64_t FirstSkipped() const { return firstSkipped_; }  // valid when Skipped() > 0

 private:
  static constexpr std::size_t kBlockBytes = std::size_t(1) << 20;

  static bool IsLong(std::size_t size) { return size > kBlockBytes / 4; }

  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
  std::vector<std::vector<std::uint8_t>> longFrames_;  // each in storage of its own
  std::vector<MallocBlock> external_;
  std::size_t blockUsed_ = kBlockBytes;
  std::uint8_t* reserved_ = nullptr;
  std::vector<Frame> frames_;
  KeepFilter keep_ = nullptr;
  std::uint64_t entries_ = 0;
  std::uint64_t skipped_ = 0;
  std::uint64_t firstSkipped_ = 0;
};

}  // namespace orvilex
