// Row transfers between library images (top row first, 16-bit samples,
// opacity) and host frames (CS_BGR32: bottom row first, 8-bit B, G, R, A).
#pragma once

#include "common/MagickApi.h"
#include "plugin/avisynth.h"

// Fills every pixel of the frame from the image's top-left part. Where the
// frame is larger than the image, the image's edge pixels are repeated: its
// last column to the right, its bottom row below, its bottom-right pixel in
// the corner. A = 255 - opacity where the image declares alpha, and 255
// where it does not, whatever the opacity sample holds.
// Bytes between a row's end and the pitch are not written.
void CopyImageToFrame(const Image* image, VideoFrame& frame, ExceptionInfo* exception);

// The same from pixels held outside the library: `columns` x `rows`, rows
// top first; `matte` as the image's.
void StorePixels(const PixelPacket* pixels, size_t columns, size_t rows, bool matte,
                 VideoFrame& frame);

// Makes the image (row size / 4) x height and loads it with the frame's
// pixels; the image carries alpha with opacity = 255 - A.
void ImportFrame(const VideoFrame& frame, Image* image);

// Sets all pitch x height bytes of the frame to zero: black with A = 0.
void ClearFrame(VideoFrame& frame);
