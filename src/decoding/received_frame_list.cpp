/*
 * Collects frames into memory that stays put, so each entry can hold a plain pointer to its bytes.
 * A reader calls Reserve, fills the room, then calls Add with the same size to keep it or Skip to
 * give it up. Short frames share blocks, while those over a quarter of a block get a vector each.
 * Add and AddTaken ask the filter before listing a frame.
 */
#include "decoding/received_frame_list.h"

#include <algorithm>
#include <cstring>

namespace orvilex {

ReceivedFrameList::ReceivedFrameList() = default;
ReceivedFrameList::~ReceivedFrameList() = default;

std::uint8_t* ReceivedFrameList::Reserve(std::size_t size) {
  if (IsLong(size)) {
    longFrames_.emplace_back(size);
    reserved_ = longFrames_.back().data();
    return reserved_;
  }
  // A frame never spans blocks: with 1,000,000 of 1,048,576 bytes used, a request for 100,000
  // starts a new block and the tail stays unused.
  if (blocks_.empty() || blockUsed_ + size > kBlockBytes) {
    blocks_.emplace_back(new std::uint8_t[kBlockBytes]);
    blockUsed_ = 0;
  }
  reserved_ = blocks_.back().get() + blockUsed_;
  return reserved_;
}

void ReceivedFrameList::Add(std::int64_t milliseconds, std::uint64_t place, std::size_t size) {
  ++entries_;
  if (keep_ && !keep_(reserved_, size)) {
    if (IsLong(size)) longFrames_.pop_back();  // the room goes back
    reserved_ = nullptr;
    return;
  }
  // Only a kept short frame advances the block, so the next short Reserve hands out the room of a
  // refused one again.
  if (!IsLong(size)) blockUsed_ += size;
  frames_.push_back(Frame{milliseconds, place, reserved_, size});
  reserved_ = nullptr;
}

void ReceivedFrameList::AddCopy(std::int64_t milliseconds, std::uint64_t place,
                                const std::uint8_t* bytes, std::size_t size) {
  std::uint8_t* room = Reserve(size);
  if (size > 0) std::memcpy(room, bytes, size);
  Add(milliseconds, place, size);
}

void ReceivedFrameList::AddTaken(std::int64_t milliseconds, std::uint64_t place,
                                 std::vector<std::uint8_t>& bytes) {
  if (!IsLong(bytes.size())) {
    AddCopy(milliseconds, place, bytes.data(), bytes.size());
    return;
  }
  ++entries_;
  if (keep_ && !keep_(bytes.data(), bytes.size())) return;
  // Moving a vector keeps its heap buffer, so pointers in frames_ stay valid even when longFrames_
  // itself grows.
  longFrames_.emplace_back(std::move(bytes));
  bytes = std::vector<std::uint8_t>();
  frames_.push_back(
      Frame{milliseconds, place, longFrames_.back().data(), longFrames_.back().size()});
}

void ReceivedFrameList::Skip(std::uint64_t place) {
  // Room in a shared block needs no undoing, since Reserve did not advance blockUsed_.
  if (reserved_ && !longFrames_.empty() && longFrames_.back().data() == reserved_) {
    longFrames_.pop_back();  // room reserved for the entry goes back
  }
  reserved_ = nullptr;
  if (skipped_ == 0) firstSkipped_ = place;
  ++skipped_;
}

void ReceivedFrameList::SortByReceptionTime() {
  const auto earlier = [](const Frame& a, const Frame& b) {
    return a.Milliseconds < b.Milliseconds;
  };
  // Exports are mostly in time order already.
  if (std::is_sorted(frames_.begin(), frames_.end(), earlier)) return;
  std::stable_sort(frames_.begin(), frames_.end(), earlier);
}

void ReceivedFrameList::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  longFrames_.clear();
  longFrames_.shrink_to_fit();
  external_.clear();
  external_.shrink_to_fit();
  blockUsed_ = kBlockBytes;
  reserved_ = nullptr;
  frames_.clear();
  frames_.shrink_to_fit();
  entries_ = 0;
  skipped_ = 0;
  firstSkipped_ = 0;
}

}  // namespace orvilex
