// The pieces under the SatNOGS export decoding: telling the kind of a file by
// its first bytes, and the frames-table reader taking its text in pieces.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoding/frames_table_reader.h"
#include "decoding/input_kind.h"
#include "decoding/received_frame_list.h"

namespace orvilex {
namespace {

TEST(InputKindSnifferTest, KindByTheFirstBytes) {
  struct Case {
    std::string head;
    InputKind kind;
  };
  // A frames table needs the 19-character time and a '|' directly after optional line ends; a
  // leading space or a stray CR rules it out. A page needs '[' or '{' after optional blanks.
  // Everything else, an empty file included, falls back to KissLog.
  const Case cases[] = {
      {"2014-09-08 10:21:33|A4A6", InputKind::FramesTable},
      {"2014-09-08 10:21:33|", InputKind::FramesTable},
      {"\n\r\n\n2014-09-08 10:21:33|", InputKind::FramesTable},
      {"0000-99-99 99:99:99|",
       InputKind::FramesTable},  // the shape counts; lines are checked later
      {"2014-09-08 10:21:33 A4A6", InputKind::KissLog},
      {" 2014-09-08 10:21:33|", InputKind::KissLog},
      {"\r\r\n2014-09-08 10:21:33|", InputKind::KissLog},
      {"2014-09-08\n10:21:33|", InputKind::KissLog},
      {"2014-09-08 10:21:3", InputKind::KissLog},  // the file ends first
      {"[", InputKind::TelemetryPage},
      {"{\"results\": []}", InputKind::TelemetryPage},
      {" \t\r\n\n [1]", InputKind::TelemetryPage},
      {"\xEF\xBB\xBF[]", InputKind::KissLog},  // a byte-order mark is not a blank
      {"\f[]", InputKind::KissLog},
      {"", InputKind::KissLog},
      {"\n\n\r\n", InputKind::KissLog},
      {"\xC0\x09"
       "2014-09-08 10:21:33 UTC\xC0",
       InputKind::KissLog},
  };
  for (const Case& c : cases) {
    InputKindSniffer whole;
    whole.Feed(c.head.data(), c.head.size());
    EXPECT_EQ(whole.Kind(), c.kind) << c.head;
    // Byte by byte, stopping at the verdict, gives the same.
    InputKindSniffer bytewise;
    // Feed returns true once the kind is settled. A head that runs out first, such as "2014-09-08
    // 10:21:3", leaves the loop without a verdict, and Kind() must still answer KissLog.
    for (char ch : c.head) {
      if (bytewise.Feed(&ch, 1)) break;
    }
    EXPECT_EQ(bytewise.Kind(), c.kind) << c.head;
  }
}

// Holds copies of all that the tests compare from one read, so that two reads can be compared
// after their frame lists are gone.
struct ReadTable {
  std::vector<std::int64_t> times;
  std::vector<std::uint64_t> places;
  std::vector<std::vector<std::uint8_t>> bytes;
  std::uint64_t skipped = 0;
  std::uint64_t firstSkipped = 0;

  // A field added to the struct must be added here too, or differences in it go unnoticed.
  bool operator==(const ReadTable& o) const {
    return times == o.times && places == o.places && bytes == o.bytes && skipped == o.skipped &&
           firstSkipped == o.firstSkipped;
  }
};

// Feeds the pieces in order to one reader, then calls Finish, which is needed for a last line
// without a line feed. The list is declared before the reader because the reader is built on it.
ReadTable Read(const std::vector<std::string>& pieces) {
  ReceivedFrameList frames;
  FramesTableReader reader(frames);
  for (const std::string& piece : pieces) reader.Feed(piece.data(), piece.size());
  reader.Finish();
  ReadTable table;
  for (const auto& f : frames.Frames()) {
    table.times.push_back(f.Milliseconds);
    table.places.push_back(f.Place);
    // The bytes are copied out because the list ends with this function.
    table.bytes.emplace_back(f.Bytes, f.Bytes + f.Size);
  }
  table.skipped = frames.Skipped();
  table.firstSkipped = frames.FirstSkipped();
  return table;
}

TEST(FramesTableReaderTest, PiecesSplitAnywhereGiveTheSameEntries) {
  const std::string text =
      "\r\n2014-09-08 10:21:33|A4a6\r\n"
      "2014-09-08 10:21:34|00ff10\n"
      "2014-09-08 10:21:35|abc\r\n"  // odd
      "2014-09-08 10:21:36|\r\n"     // no bytes
      "2014-09-08 10:21:37|12\r\r\n"
      "\n"
      "2014-09-08 10:21:38|1g\n"
      "2014-09-08 10:21:39|C0DB\r";
  const ReadTable whole = Read({text});
  EXPECT_EQ(whole.times, (std::vector<std::int64_t>{1410171693000LL, 1410171694000LL,
                                                    1410171696000LL, 1410171699000LL}));
  EXPECT_EQ(whole.places, (std::vector<std::uint64_t>{2, 3, 5, 9}));
  EXPECT_EQ(whole.bytes, (std::vector<std::vector<std::uint8_t>>{
                             {0xA4, 0xA6}, {0x00, 0xFF, 0x10}, {}, {0xC0, 0xDB}}));
  EXPECT_EQ(whole.skipped, 3u);
  EXPECT_EQ(whole.firstSkipped, 4u);
  // Tries each first cut with every seventh position after it as the second. Cuts fall inside
  // times, between hex digits and between CR and LF, and pieces may be empty: cut 0 gives an empty
  // first piece.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    for (std::size_t second = cut; second <= text.size(); second += 7) {
      EXPECT_EQ(Read({text.substr(0, cut), text.substr(cut, second - cut), text.substr(second)}),
                whole)
          << "cut at " << cut << " and " << second;
    }
  }
}

TEST(FramesTableReaderTest, AnEmptyTableHasNoEntries) {
  // Finish after no text at all must not take the missing line for an entry or for a skipped one.
  const ReadTable table = Read({""});
  EXPECT_TRUE(table.times.empty());
  EXPECT_EQ(table.skipped, 0u);
}

}  // namespace
}  // namespace orvilex
