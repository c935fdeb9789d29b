#include "bridge/PixelTransfer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

static_assert(sizeof(PixelPacket) == 4 * sizeof(Quantum) && offsetof(PixelPacket, blue) == 0 &&
                  offsetof(PixelPacket, green) == sizeof(Quantum) &&
                  offsetof(PixelPacket, red) == 2 * sizeof(Quantum) &&
                  offsetof(PixelPacket, opacity) == 3 * sizeof(Quantum),
              "pixels are read as B, G, R, opacity samples in a row");

#if MAGICKCORE_QUANTUM_DEPTH == 16 && !defined(MAGICKCORE_HDRI_SUPPORT)
// The library's own 16-to-8-bit rounding (its ScaleQuantumToChar), in 32-bit
// arithmetic so that a row converts in wide vector lanes.
inline uint8_t ToChar(uint32_t q) {
  const uint32_t v = q + 128;
  return static_cast<uint8_t>((v - (v >> 8)) >> 8);
}
#else
inline uint8_t ToChar(Quantum q) { return ScaleQuantumToChar(q); }
#endif

// Samples lie in B, G, R, opacity order, as the frame's bytes do: one flat
// conversion the compiler can vectorise.
void ConvertRow(const Quantum* __restrict in, uint8_t* __restrict out, int samples) {
  for (int i = 0; i < samples; ++i) out[i] = ToChar(in[i]);
}

// One frame row from `cols` pixels of an image row; past them, its last
// pixel repeated to the frame's width.
void StoreRow(const PixelPacket* p, int cols, int w, bool opaque, uint8_t* row) {
  ConvertRow(reinterpret_cast<const Quantum*>(p), row, cols * 4);
  for (int x = 3; x < cols * 4; x += 4) row[x] = opaque ? 255 : static_cast<uint8_t>(255 - row[x]);
  uint8_t* q = row + cols * 4;
  for (int x = cols; x < w; ++x, q += 4) std::memcpy(q, q - 4, 4);
}

// Where there is nothing to repeat: black rows rather than whatever the
// frame held.
void BlackRows(VideoFrame& frame) {
  const int w = frame.GetRowSize() / 4;
  for (int k = 0; k < frame.GetHeight(); ++k)
    std::memset(frame.GetWritePtr() + static_cast<ptrdiff_t>(k) * frame.GetPitch(), 0,
                static_cast<size_t>(w) * 4);
}

}  // namespace

// Frame memory row k shows image row h - 1 - k. Rows and columns past the
// image take its nearest edge pixel, computed here rather than left to the
// library's virtual-pixel setting, which a coder may have changed.
void CopyImageToFrame(const Image* image, VideoFrame& frame, ExceptionInfo* exception) {
  const int w = frame.GetRowSize() / 4;
  const int h = frame.GetHeight();
  const int pitch = frame.GetPitch();
  uint8_t* base = frame.GetWritePtr();
  if (w <= 0 || h <= 0) return;
  if (image->columns == 0 || image->rows == 0) return BlackRows(frame);

  const auto cols = static_cast<int>(std::min<size_t>(image->columns, static_cast<size_t>(w)));
  const auto last_row = static_cast<ssize_t>(image->rows) - 1;
  // Coders of formats without alpha (TGA, palette BMP) may leave the
  // opacity sample unset, so it is read only where the image declares alpha.
  const bool opaque = !image->matte;

  for (int k = 0; k < h; ++k) {
    uint8_t* row = base + static_cast<ptrdiff_t>(k) * pitch;
    const ssize_t y = std::min<ssize_t>(h - 1 - k, last_row);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const PixelPacket* p = AcquireImagePixels(image, 0, y, cols, 1, exception);
#pragma GCC diagnostic pop
    if (!p) {
      // Pixel access refused: a defined, black row rather than stale bytes.
      std::memset(row, 0, static_cast<size_t>(w) * 4);
      continue;
    }
    StoreRow(p, cols, w, opaque, row);
  }
}

void StorePixels(const PixelPacket* pixels, size_t columns, size_t rows, bool matte,
                 VideoFrame& frame) {
  const int w = frame.GetRowSize() / 4;
  const int h = frame.GetHeight();
  if (w <= 0 || h <= 0) return;
  if (columns == 0 || rows == 0) return BlackRows(frame);
  const auto cols = static_cast<int>(std::min<size_t>(columns, static_cast<size_t>(w)));
  for (int k = 0; k < h; ++k) {
    const size_t y = std::min<size_t>(static_cast<size_t>(h - 1 - k), rows - 1);
    StoreRow(pixels + y * columns, cols, w, !matte,
             frame.GetWritePtr() + static_cast<ptrdiff_t>(k) * frame.GetPitch());
  }
}

void ImportFrame(const VideoFrame& frame, Image* image) {
  const int w = frame.GetRowSize() / 4;
  const int h = frame.GetHeight();
  if (w <= 0 || h <= 0) return;
  if (SetImageExtent(image, static_cast<size_t>(w), static_cast<size_t>(h)) == MagickFalse) return;
  image->matte = MagickTrue;
  for (int k = 0; k < h; ++k) {
    const uint8_t* row = frame.GetReadPtr() + static_cast<ptrdiff_t>(k) * frame.GetPitch();
    ImportImagePixels(image, 0, h - 1 - k, static_cast<size_t>(w), 1, "BGRA", CharPixel, row);
  }
}

void ClearFrame(VideoFrame& frame) {
  std::memset(frame.GetWritePtr(), 0,
              static_cast<size_t>(frame.GetPitch()) * static_cast<size_t>(frame.GetHeight()));
}
