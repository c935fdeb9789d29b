// Frame-level checks shared by the bridge and source tests: making frames,
// loading them from pictures, and the expectations written out by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "host/ScriptEnvironment.h"
#include "plugin/avisynth.h"
#include "tests/support/Picture.h"

// A new CS_BGR32 frame of the given size from the environment.
PVideoFrame NewFrame(trel::host::ScriptEnvironment& env, int width, int height);

// Stores p into the frame bottom row first, leaving the padding alone.
void StorePicture(const Picture& p, VideoFrame& frame);

// The picture a frame of width x height shows for `image` by the edge rule:
// its top-left part, with its last column, bottom row and bottom-right pixel
// repeated where the frame reaches past it.
Picture EdgeExtended(const Picture& image, int width, int height);

// Every byte between row end and pitch, in every row, equals `value`.
::testing::AssertionResult PaddingIs(const VideoFrame& frame, uint8_t value);
// All pitch x height bytes are zero.
::testing::AssertionResult AllBytesZero(const VideoFrame& frame);
// Same size and same bytes; on failure names the first differing pixel.
::testing::AssertionResult SamePixels(const Picture& got, const Picture& want);
