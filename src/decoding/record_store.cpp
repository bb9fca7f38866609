/*
 * Keeps each record as a fixed-size slot in large blocks and computes its values from the payload
 * bytes only when a reader asks. Both append paths go through NewSlot, which finds or adds the
 * time stamp, and readers come back through SlotOf, which turns a 1-based number into a slot
 * address. What does not fit a slot lives beside it: payload bytes past 169 are keyed by record
 * number, given values by an index written into the slot's payload. Appending, dropping and
 * clearing must keep these side tables in step with count_.
 */
#include "decoding/record_store.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "decoding/field_conversion.h"
#include "decoding/parallel_decoder.h"

namespace orvilex {

RecordStore::RecordStore() = default;
RecordStore::~RecordStore() = default;

void RecordStore::Clear() {
  count_ = 0;
  blocks_.clear();
  blocks_.shrink_to_fit();
  stamps_.clear();
  texts_.clear();
  texts_.shrink_to_fit();
  // A full mark with no blocks makes the next non-empty text allocate one before texts_.back() is
  // used.
  textUsed_ = kLargeBlockBytes;
  extraPayloads_.clear();
  givenValues_.clear();
}

// Only the newest entry is compared, so a stamp that returns after a different one gets a new
// entry.
std::uint32_t RecordStore::StampIndex(const std::string& timestamp, double v1, double v2,
                                      double v3) {
  // Records after the same time-stamp frame share one entry; the comparison
  // is on the bits of the numbers so that NaN and -0 stay what they were.
  if (!stamps_.empty()) {
    const Stamp& last = stamps_.back();
    if (std::memcmp(&last.v1, &v1, sizeof v1) == 0 && std::memcmp(&last.v2, &v2, sizeof v2) == 0 &&
        std::memcmp(&last.v3, &v3, sizeof v3) == 0 && TextOf(last) == timestamp) {
      return static_cast<std::uint32_t>(stamps_.size() - 1);
    }
  }
  // The length has 16 bits in the packed word, so a longer text is cut to 65535 bytes.
  const std::size_t length = std::min<std::size_t>(timestamp.size(), 0xFFFF);
  if (length == 0) {
    stamps_.push_back(Stamp{0, v1, v2, v3});  // no text, no block
    return static_cast<std::uint32_t>(stamps_.size() - 1);
  }
  // A text never spans two blocks, as TextOf returns it in one piece; the rest of the old block
  // stays unused.
  if (textUsed_ + length > kLargeBlockBytes) {
    texts_.push_back(LargeBlockPtr<char>(static_cast<char*>(AllocateLargeBlock())));
    textUsed_ = 0;
  }
  std::memcpy(texts_.back().get() + textUsed_, timestamp.data(), length);
  // Block, offset in it and length in one word.
  const std::uint64_t text =
      (std::uint64_t{texts_.size() - 1} << 40) | (std::uint64_t{textUsed_} << 16) | length;
  stamps_.push_back(Stamp{text, v1, v2, v3});
  textUsed_ += length;
  return static_cast<std::uint32_t>(stamps_.size() - 1);
}

// Leaves the payload unset, so the caller must fill it. On return count_ is already the new
// record's 1-based number.
RecordStore::Slot& RecordStore::NewSlot(const std::string& timestamp, double stamp1, double stamp2,
                                        double stamp3) {
  const std::uint32_t stamp = StampIndex(timestamp, stamp1, stamp2, stamp3);
  const std::size_t block = static_cast<std::size_t>(count_ / kSlotsPerBlock);
  // After DropLast the block may already exist and is used again, which is why the flags and head
  // length are reset below.
  if (block >= blocks_.size()) {
    blocks_.push_back(LargeBlockPtr<Slot>(static_cast<Slot*>(AllocateLargeBlock())));
  }
  Slot& slot = blocks_[block].get()[count_ % kSlotsPerBlock];
  slot.flags = 0;
  slot.headLength[0] = slot.headLength[1] = 0;
  slot.stamp = stamp;
  ++count_;
  return slot;
}

void RecordStore::AppendFrame(const std::string& timestamp, double stamp1, double stamp2,
                              double stamp3, const std::uint8_t* payload, std::size_t length) {
  Slot& slot = NewSlot(timestamp, stamp1, stamp2, stamp3);
  const std::size_t head = std::min<std::size_t>(length, sizeof slot.payload);
  std::memcpy(slot.payload, payload, head);
  // Conversion may read all 169 bytes whatever the frame's length, so the tail must not hold
  // leftovers of an earlier record.
  if (head < sizeof slot.payload) std::memset(slot.payload + head, 0, sizeof slot.payload - head);
  if (length > sizeof slot.payload) {
    slot.flags |= kLongPayload;
    // A 200-byte payload puts 169 bytes in the slot and 31 here. emplace would keep an old entry
    // under the same number, so DropLast has to erase it.
    extraPayloads_.emplace(count_,
                           std::string(reinterpret_cast<const char*>(payload) + sizeof slot.payload,
                                       length - sizeof slot.payload));
  }
  slot.headLength[0] = static_cast<std::uint8_t>(head & 0xFF);
  slot.headLength[1] = static_cast<std::uint8_t>(head >> 8);
}

void RecordStore::Append(const std::string& timestamp, double stamp1, double stamp2, double stamp3,
                         const double* values) {
  Slot& slot = NewSlot(timestamp, stamp1, stamp2, stamp3);
  // ReadColumnHere converts this payload too before replacing the result, so its bytes must be
  // defined.
  std::memset(slot.payload, 0, sizeof slot.payload);
  slot.flags |= kGivenValues;
  std::array<double, kFieldCount> given;
  std::memcpy(given.data(), values, sizeof(double) * kFieldCount);
  const std::uint32_t index = static_cast<std::uint32_t>(givenValues_.size());
  givenValues_.push_back(given);
  std::memcpy(slot.payload, &index, sizeof index);
}

void RecordStore::DropLast() {
  if (count_ == 0) return;
  extraPayloads_.erase(count_);
  // Given values are added in record order, so the last record's are at the back. The flag has to
  // be read before count_ falls, since SlotOf rejects numbers above it.
  if (SlotOf(count_)->flags & kGivenValues) givenValues_.pop_back();
  --count_;
}

const std::array<double, kFieldCount>& RecordStore::GivenOf(const Slot& slot) const {
  std::uint32_t index = 0;
  std::memcpy(&index, slot.payload, sizeof index);
  return givenValues_[index];
}

// Record kSlotsPerBlock + 1 has i = kSlotsPerBlock and so is slot 0 of block 1.
const RecordStore::Slot* RecordStore::SlotOf(int n) const {
  if (!Contains(n)) return nullptr;
  const int i = n - 1;
  return blocks_[static_cast<std::size_t>(i / kSlotsPerBlock)].get() + i % kSlotsPerBlock;
}

void RecordStore::ValuesOfSlot(const Slot& slot, double* out) const {
  if (slot.flags & kGivenValues) {
    std::memcpy(out, GivenOf(slot).data(), sizeof(double) * kFieldCount);
  } else {
    ConvertPayload(slot.payload, out);
  }
}

TelemetryRecord RecordStore::Record(int n) const {
  TelemetryRecord r;
  const Slot* slot = SlotOf(n);
  if (!slot) return r;
  const Stamp& s = stamps_[slot->stamp];
  r.Timestamp = std::string(TimestampView(n));
  r.StampValue1 = s.v1;
  r.StampValue2 = s.v2;
  r.StampValue3 = s.v3;
  ValuesOfSlot(*slot, r.Values.data());
  return r;
}

bool RecordStore::ReadValues(int n, double* out) const {
  const Slot* slot = SlotOf(n);
  if (!slot) return false;
  ValuesOfSlot(*slot, out);
  return true;
}

const double* RecordStore::Values(int n) const {
  const Slot* slot = SlotOf(n);
  if (!slot) return nullptr;
  // row_ is shared by all callers of this store; ReadValues fills the caller's storage instead.
  ValuesOfSlot(*slot, row_.data());
  return row_.data();
}

double RecordStore::Value(int n, int field) const {
  if (field < 0 || field >= kFieldCount) return 0;
  const Slot* slot = SlotOf(n);
  if (!slot) return 0;
  if (slot->flags & kGivenValues) return GivenOf(*slot)[static_cast<std::size_t>(field)];
  return ConvertPayloadField(slot->payload, field);
}

std::string_view RecordStore::TimestampView(int n) const {
  const Slot* slot = SlotOf(n);
  if (!slot) return {};
  return TextOf(stamps_[slot->stamp]);
}

std::string_view RecordStore::TextOf(const Stamp& s) const {
  const std::size_t length = s.text & 0xFFFF;
  // An entry without text names block 0, which may not exist, so it must return before texts_ is
  // indexed.
  if (length == 0) return {};
  const std::size_t offset = (s.text >> 16) & 0xFFFFFF;
  return std::string_view(texts_[s.text >> 40].get() + offset, length);
}

std::string RecordStore::Timestamp(int n) const { return std::string(TimestampView(n)); }

double RecordStore::StampValue(int n, int which) const {
  const Slot* slot = SlotOf(n);
  if (!slot) return 0;
  const Stamp& s = stamps_[slot->stamp];
  switch (which) {
    case 1: return s.v1;
    case 2: return s.v2;
    case 3: return s.v3;
    default: return 0;
  }
}

std::string_view RecordStore::Payload(int n, std::string& scratch) const {
  const Slot* slot = SlotOf(n);
  if (!slot || (slot->flags & kGivenValues)) return {};
  const std::size_t head = slot->headLength[0] | (std::size_t{slot->headLength[1]} << 8);
  const std::string_view inSlot(reinterpret_cast<const char*>(slot->payload), head);
  if (!(slot->flags & kLongPayload)) return inSlot;
  // The two parts are joined in scratch, so the returned view lasts only as long as scratch is
  // unchanged.
  scratch.assign(inSlot.data(), inSlot.size());
  scratch += extraPayloads_.at(n);
  return scratch;
}

void RecordStore::ReadColumn(int field, int first, int count, double* out) const {
  // A range not wholly inside the store is refused as a whole, and out stays untouched.
  if (field < 0 || field >= kFieldCount || count <= 0 || first < 1 || first + count - 1 > count_) {
    return;
  }
  // One read per record, 176 bytes apart: a long column is bound by memory,
  // so its stretches are read on several threads at once. Every value is
  // computed as on one thread.
  ForEachStretch(static_cast<std::size_t>(count), std::size_t{1} << 13,
                 [this, field, first, out](std::size_t begin, std::size_t end) {
                   // With first = 101, a stretch beginning at 8192 starts at record 8293 and
                   // writes from out[8192], so stretches share no output.
                   ReadColumnHere(field, first + static_cast<int>(begin),
                                  static_cast<int>(end - begin), out + begin);
                 });
}

void RecordStore::ReadColumnHere(int field, int first, int count, double* out) const {
  // Block by block: the slots of one block lie sizeof(Slot) apart.
  int done = 0;
  while (done < count) {
    const int i = first - 1 + done;
    const int offset = i % kSlotsPerBlock;
    // With first = kSlotsPerBlock and count = 3, the first pass takes one record from the end of
    // block 0 and the second takes two from block 1.
    const int inBlock = std::min(kSlotsPerBlock - offset, count - done);
    const Slot* slots = blocks_[static_cast<std::size_t>(i / kSlotsPerBlock)].get() + offset;
    ConvertPayloadColumn(slots->payload, sizeof(Slot), static_cast<std::size_t>(inBlock), field,
                         out + done);
    // Records of given values take theirs.
    if (!givenValues_.empty()) {
      for (int k = 0; k < inBlock; ++k) {
        if (slots[k].flags & kGivenValues) {
          out[done + k] = GivenOf(slots[k])[static_cast<std::size_t>(field)];
        }
      }
    }
    done += inBlock;
  }
}

}  // namespace orvilex
