// Row transfers between library images (top row first, 16-bit samples,
// opacity) and host frames (bottom row first; CS_BGR32: 8-bit B, G, R, A;
// CS_BGR64: the same as 16-bit samples). Any other pixel type is handled as
// CS_BGR32.
#pragma once

#include "common/MagickApi.h"
#include "plugin/avisynth.h"

// Bytes a pixel of a frame of this pixel type holds: 8 for CS_BGR64, else 4.
int PixelBytes(int pixel_type);

// Fills every pixel of the frame from the image's top-left part. Where the
// frame is larger than the image, the image's edge pixels are repeated: its
// last column to the right, its bottom row below, its bottom-right pixel in
// the corner. Samples are the library's own 8-bit (CharPixel) or 16-bit
// (ShortPixel) export; A = full - opacity where the image declares alpha,
// and full (255 or 65535) where it does not, whatever the opacity sample
// holds. Bytes between a row's end and the pitch are not written.
void CopyImageToFrame(const Image* image, VideoFrame& frame, int pixel_type,
                      ExceptionInfo* exception);

// The same from pixels held outside the library: `columns` x `rows`, rows
// top first; `matte` as the image's.
void StorePixels(const PixelPacket* pixels, size_t columns, size_t rows, bool matte, int pixel_type,
                 VideoFrame& frame);

// Makes the image (row size / pixel bytes) x height and loads it with the
// frame's pixels; the image carries alpha with opacity = full - A.
void ImportFrame(const VideoFrame& frame, int pixel_type, Image* image);

// Sets all pitch x height bytes of the frame to zero: black with A = 0.
void ClearFrame(VideoFrame& frame);
