#pragma once
// Decoding one input of a load, whatever its kind: a KISS log, or a frames
// table or telemetry page exported by the SatNOGS network (told apart by
// content, see input_kind.h).
//
// The frames of an export become records in order of reception time (equal
// times keep the file's order). A frame whose bytes equal those of an earlier
// record of the same file, received at most 600.000 s after it, gives no
// record: several stations hear one beacon. A page that does not parse as
// JSON is read as a KISS log.

#include <string>

#include "decoding/kiss_decoder.h"
#include "decoding/received_frame_list.h"

namespace orvilex {

// Longest time after a record within which a frame with the same bytes is a
// copy of it.
constexpr std::int64_t kDuplicateWindowMilliseconds = 600000;

// Decodes the file at path into the decoder's store and raw log.
DecodeResult DecodeInput(KissDecoder& decoder, const std::string& path,
                         const FrameCallback& callback = {});

// Decodes frames read from an export: sorts them by reception time, leaves
// out the duplicates and classifies the others; adds to result's Records
// and Duplicates. The callback runs after every frame.
void DecodeReceivedFrames(KissDecoder& decoder, ReceivedFrameList& frames, DecodeResult& result,
                          const FrameCallback& callback = {});

// What the window's status line and orvilex-cli's standard error say at
// the end of a frames table or a telemetry page, for example
// "36 records, 2 duplicates left out, 3 entries skipped (the first at line 7)".
// Empty for a KISS log.
std::string ExportCountsText(const DecodeResult& result);

}  // namespace orvilex
