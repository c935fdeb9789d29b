// How a host learns which frames had no readable file. Asked
// SetCacheHints(kUnreadableFramesHint, 0), a clip of this plug-in answers
// how many frames it has made so far without a readable file (counted
// modulo 2^32; a filter answers for its source). A host that asks after
// each frame it requests sees the count change for exactly those frames.
// kHeldFramesHint counts the same way the frames that showed another file's
// picture in place of their own (missing="hold"). kReadingHint answers how
// the source reads its files (the kReading bits), and kFirstNumberHint the
// file number of frame 0 of a sequence.
// The real frame server never sends these values, and every other value
// gets 0 as before, so the same library serves it unchanged.
#pragma once

constexpr int kUnreadableFramesHint = 0x74726c55;  // "trlU"
constexpr int kHeldFramesHint = 0x74726c48;        // "trlH"
constexpr int kReadingHint = 0x74726c52;           // "trlR"
constexpr int kFirstNumberHint = 0x74726c46;       // "trlF"

// The answer to kReadingHint: bits, 0 for a source read with no such option.
constexpr int kReadingScan = 1;          // the range was found from the files
constexpr int kReadingOrient = 2;        // pictures turned upright
constexpr int kReadingMissingHold = 4;   // missing="hold"
constexpr int kReadingMissingError = 8;  // missing="error"
constexpr int kReadingFitPad = 16;       // fit="pad"
constexpr int kReadingFitCrop = 32;      // fit="crop"

// Whether a filter passes the hint on to its source.
constexpr bool IsSourceHint(int hint) {
  return hint == kUnreadableFramesHint || hint == kHeldFramesHint || hint == kReadingHint ||
         hint == kFirstNumberHint;
}
