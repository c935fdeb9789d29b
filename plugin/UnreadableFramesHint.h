// How a host learns which frames had no readable file. Asked
// SetCacheHints(kUnreadableFramesHint, 0), a clip of this plug-in answers
// how many frames it has made so far without a readable file (counted
// modulo 2^32; a filter answers for its source). A host that asks after
// each frame it requests sees the count change for exactly those frames.
// The real frame server never sends this value, and every other value gets
// 0 as before, so the same library serves it unchanged.
#pragma once

constexpr int kUnreadableFramesHint = 0x74726c55;  // "trlU"
