#pragma once
// A telemetry page read into the frames a load decodes, by the program's
// reader (simdjson's on-demand API) and, where nlohmann-json was found, by
// nlohmann-json as a reader would use it: the whole page into its document
// (DOM), or through its SAX interface. Each reads the file into memory first,
// takes the array of entries of either form of a page (a bare array or the
// "results" member of an object), and keeps the frame of every entry whose
// "timestamp" and "frame" are good, as the program's reader does; the text
// is let go once the parser no longer needs it.

#include <cstdint>
#include <string>
#include <vector>

#include "decoding/received_frame_list.h"

namespace orvilex::bench {

enum class JsonReader { Simdjson, NlohmannDom, NlohmannSax };

// The readers this build has (nlohmann-json's only when it was found), and
// their names on the probe's command line.
std::vector<JsonReader> AvailableJsonReaders();
const char* JsonReaderName(JsonReader reader);
bool JsonReaderByName(const std::string& name, JsonReader& reader);

// Reads the page at path into frames (emptied first); false when the file
// cannot be read or is not a page of entries.
bool ReadPageWith(JsonReader reader, const std::string& path, ReceivedFrameList& frames);

// Adds one frame to a digest of frames (FNV-1a over its time, place and
// bytes), so that the readers' results can be compared with what was written.
void AddToDigest(std::uint64_t& digest, std::int64_t milliseconds, std::uint64_t place,
                 const std::uint8_t* bytes, std::size_t size);
constexpr std::uint64_t kEmptyDigest = 14695981039346656037ULL;
std::uint64_t FramesDigest(const ReceivedFrameList& frames);

}  // namespace orvilex::bench
