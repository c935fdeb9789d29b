#include "bridge/PixelTransfer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "bridge/EightBit.h"

namespace {

static_assert(sizeof(PixelPacket) == 4 * sizeof(Quantum) && offsetof(PixelPacket, blue) == 0 &&
                  offsetof(PixelPacket, green) == sizeof(Quantum) &&
                  offsetof(PixelPacket, red) == 2 * sizeof(Quantum) &&
                  offsetof(PixelPacket, opacity) == 3 * sizeof(Quantum),
              "pixels are read as B, G, R, opacity samples in a row");

#if MAGICKCORE_QUANTUM_DEPTH == 16 && !defined(MAGICKCORE_HDRI_SUPPORT)
inline uint8_t ToChar(uint32_t q) { return EightBitOf(q); }
// Its 16-bit samples are the 16-bit export's values as they are.
inline uint16_t ToShort(Quantum q) { return q; }
#else
inline uint8_t ToChar(Quantum q) { return ScaleQuantumToChar(q); }
// As the library's ScaleQuantumToShort (a private header): rounded, clamped.
inline uint16_t ToShort(Quantum q) {
  const double v = static_cast<double>(q) * 65535.0 / QuantumRange;
  return v <= 0.0 ? 0 : v >= 65535.0 ? 65535 : static_cast<uint16_t>(v + 0.5);
}
#endif

// Samples lie in B, G, R, opacity order, as the frame's bytes do: one flat
// conversion the compiler can vectorise.
void ConvertRow(const Quantum* __restrict in, uint8_t* __restrict out, int samples) {
  for (int i = 0; i < samples; ++i) out[i] = ToChar(in[i]);
}

// One frame row from `cols` pixels of an image row; past them, its last
// pixel repeated to the frame's width. Sample is the frame's: 8-bit samples
// as the library's CharPixel export gives them, 16-bit as its ShortPixel.
template <class Sample>
void StoreSamples(const PixelPacket* p, int cols, int w, bool opaque, Sample* row) {
  constexpr Sample kFull = std::numeric_limits<Sample>::max();
  const auto* in = reinterpret_cast<const Quantum*>(p);
  if constexpr (sizeof(Sample) == 1)
    ConvertRow(in, row, cols * 4);
  else
    for (int i = 0; i < cols * 4; ++i) row[i] = ToShort(in[i]);
  for (int x = 3; x < cols * 4; x += 4)
    row[x] = opaque ? kFull : static_cast<Sample>(kFull - row[x]);
  Sample* q = row + cols * 4;
  for (int x = cols; x < w; ++x, q += 4) std::memcpy(q, q - 4, 4 * sizeof(Sample));
}

void StoreRow(const PixelPacket* p, int cols, int w, bool opaque, int pixel_type, uint8_t* row) {
  if (pixel_type == CS_BGR64)
    StoreSamples(p, cols, w, opaque, reinterpret_cast<uint16_t*>(row));
  else
    StoreSamples(p, cols, w, opaque, row);
}

// Where there is nothing to repeat: black rows rather than whatever the
// frame held.
void BlackRows(VideoFrame& frame) {
  for (int k = 0; k < frame.GetHeight(); ++k)
    std::memset(frame.GetWritePtr() + static_cast<ptrdiff_t>(k) * frame.GetPitch(), 0,
                static_cast<size_t>(frame.GetRowSize()));
}

}  // namespace

int PixelBytes(int pixel_type) {
  VideoInfo vi;
  vi.pixel_type = pixel_type;
  return vi.BytesFromPixels(1);
}

// Frame memory row k shows image row h - 1 - k. Rows and columns past the
// image take its nearest edge pixel, computed here rather than left to the
// library's virtual-pixel setting, which a coder may have changed.
void CopyImageToFrame(const Image* image, VideoFrame& frame, int pixel_type,
                      ExceptionInfo* exception) {
  const int w = frame.GetRowSize() / PixelBytes(pixel_type);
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
      std::memset(row, 0, static_cast<size_t>(frame.GetRowSize()));
      continue;
    }
    StoreRow(p, cols, w, opaque, pixel_type, row);
  }
}

void StorePixels(const PixelPacket* pixels, size_t columns, size_t rows, bool matte, int pixel_type,
                 VideoFrame& frame) {
  const int w = frame.GetRowSize() / PixelBytes(pixel_type);
  const int h = frame.GetHeight();
  if (w <= 0 || h <= 0) return;
  if (columns == 0 || rows == 0) return BlackRows(frame);
  const auto cols = static_cast<int>(std::min<size_t>(columns, static_cast<size_t>(w)));
  for (int k = 0; k < h; ++k) {
    const size_t y = std::min<size_t>(static_cast<size_t>(h - 1 - k), rows - 1);
    StoreRow(pixels + y * columns, cols, w, !matte, pixel_type,
             frame.GetWritePtr() + static_cast<ptrdiff_t>(k) * frame.GetPitch());
  }
}

void ImportFrame(const VideoFrame& frame, int pixel_type, Image* image) {
  const int w = frame.GetRowSize() / PixelBytes(pixel_type);
  const int h = frame.GetHeight();
  if (w <= 0 || h <= 0) return;
  if (SetImageExtent(image, static_cast<size_t>(w), static_cast<size_t>(h)) == MagickFalse) return;
  image->matte = MagickTrue;
  const StorageType storage = pixel_type == CS_BGR64 ? ShortPixel : CharPixel;
  for (int k = 0; k < h; ++k) {
    const uint8_t* row = frame.GetReadPtr() + static_cast<ptrdiff_t>(k) * frame.GetPitch();
    ImportImagePixels(image, 0, h - 1 - k, static_cast<size_t>(w), 1, "BGRA", storage, row);
  }
}

void ClearFrame(VideoFrame& frame) {
  std::memset(frame.GetWritePtr(), 0,
              static_cast<size_t>(frame.GetPitch()) * static_cast<size_t>(frame.GetHeight()));
}
