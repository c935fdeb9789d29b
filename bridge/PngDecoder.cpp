#include "bridge/PngDecoder.h"

#include <png.h>

#include <array>
#include <cstring>
#include <vector>

#include "bridge/EightBit.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Every chunk up to IEND is one libpng knows and the library's coder reads
// as metadata only. Anything else (APNG's acTL and fcTL, private chunks), a
// chunk that runs past the end or a missing IEND goes to the library.
bool CommonChunks(const uint8_t* data, size_t size) {
  static const char* const kKnown[] = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA", "cHRM",
                                       "sRGB", "iCCP", "sBIT", "bKGD", "hIST", "pHYs", "sPLT",
                                       "tIME", "tEXt", "zTXt", "iTXt", "oFFs", "pCAL", "sCAL"};
  size_t at = sizeof kSignature;
  while (size - at >= 12) {
    const uint32_t length = BigEndian32(data + at);
    if (length > PNG_UINT_31_MAX || length > size - at - 12) return false;
    const char* type = reinterpret_cast<const char*>(data + at + 4);
    bool known = false;
    for (const char* k : kKnown) known = known || std::memcmp(type, k, 4) == 0;
    if (!known) return false;
    if (std::memcmp(type, "IEND", 4) == 0) return true;
    at += 12 + size_t{length};
  }
  return false;
}

// One decode's libpng state and what its callbacks report.
struct PngRead {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool warned = false;
  png_structp png = nullptr;
  png_infop info = nullptr;

  PngRead(const uint8_t* d, size_t n) : data(d), size(n) {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
    if (png) info = png_create_info_struct(png);
    if (info) png_set_read_fn(png, this, OnRead);
  }
  ~PngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
  PngRead(const PngRead&) = delete;
  PngRead& operator=(const PngRead&) = delete;

  static PngRead& Of(png_structp png) { return *static_cast<PngRead*>(png_get_io_ptr(png)); }
  static void OnRead(png_structp png, png_bytep out, size_t n) {
    PngRead& r = Of(png);
    if (n > r.size - r.at) png_error(png, "unexpected end of file");
    std::memcpy(out, r.data + r.at, n);
    r.at += n;
  }
  [[noreturn]] static void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
  static void OnWarning(png_structp png, png_const_charp) {
    static_cast<PngRead*>(png_get_error_ptr(png))->warned = true;
  }
};

// How one decoded row (after png_set_packing: a byte a sample up to 8 bits,
// two big-endian bytes at 16) becomes B, G, R, A.
struct RowFormat {
  int color_type;
  int depth;
  bool key;  // a tRNS colour marks transparent pixels
  png_color_16 key_color;
  std::array<uint8_t, 256 * 4> palette;  // B, G, R, A per index
  int palette_size;
};

inline uint32_t Sample16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }

// A = 255 - opacity, as the library stores opacity for a 16-bit alpha.
inline uint8_t Alpha16(uint32_t a) { return static_cast<uint8_t>(255 - EightBitOf(65535 - a)); }

// The common rows, 8-bit RGB or RGBA without a colour key, in loops without
// a branch per pixel.
void ConvertRgb8(const uint8_t* __restrict in, uint8_t* __restrict out, int width) {
  for (int x = 0; x < width; ++x) {
    out[4 * x] = in[3 * x + 2];
    out[4 * x + 1] = in[3 * x + 1];
    out[4 * x + 2] = in[3 * x];
    out[4 * x + 3] = 255;
  }
}
void ConvertRgba8(const uint8_t* __restrict in, uint8_t* __restrict out, int width) {
  for (int x = 0; x < width; ++x) {
    out[4 * x] = in[4 * x + 2];
    out[4 * x + 1] = in[4 * x + 1];
    out[4 * x + 2] = in[4 * x];
    out[4 * x + 3] = in[4 * x + 3];
  }
}

// False where a palette index lies past the palette.
bool ConvertRow(const RowFormat& f, const uint8_t* in, uint8_t* out, int width) {
  const bool wide = f.depth == 16;
  if (f.depth == 8 && !f.key && f.color_type == PNG_COLOR_TYPE_RGB) {
    ConvertRgb8(in, out, width);
    return true;
  }
  if (f.depth == 8 && f.color_type == PNG_COLOR_TYPE_RGB_ALPHA) {
    ConvertRgba8(in, out, width);
    return true;
  }
  switch (f.color_type) {
    case PNG_COLOR_TYPE_GRAY: {
      const int scale = wide ? 1 : 255 / ((1 << f.depth) - 1);
      for (int x = 0; x < width; ++x, out += 4) {
        const uint32_t s = wide ? Sample16(in + 2 * x) : in[x];
        const uint8_t v = wide ? EightBitOf(s) : static_cast<uint8_t>(s * scale);
        out[0] = out[1] = out[2] = v;
        out[3] = f.key && s == f.key_color.gray ? 0 : 255;
      }
      return true;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      for (int x = 0; x < width; ++x, out += 4) {
        if (wide) {
          out[0] = out[1] = out[2] = EightBitOf(Sample16(in + 4 * x));
          out[3] = Alpha16(Sample16(in + 4 * x + 2));
        } else {
          out[0] = out[1] = out[2] = in[2 * x];
          out[3] = in[2 * x + 1];
        }
      }
      return true;
    case PNG_COLOR_TYPE_RGB:
      for (int x = 0; x < width; ++x, out += 4) {
        if (wide) {
          const uint8_t* p = in + 6 * x;
          const uint32_t r = Sample16(p), g = Sample16(p + 2), b = Sample16(p + 4);
          out[0] = EightBitOf(b);
          out[1] = EightBitOf(g);
          out[2] = EightBitOf(r);
          out[3] = f.key && r == f.key_color.red && g == f.key_color.green && b == f.key_color.blue
                       ? 0
                       : 255;
        } else {
          const uint8_t* p = in + 3 * x;
          out[0] = p[2];
          out[1] = p[1];
          out[2] = p[0];
          out[3] = f.key && p[0] == f.key_color.red && p[1] == f.key_color.green &&
                           p[2] == f.key_color.blue
                       ? 0
                       : 255;
        }
      }
      return true;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      for (int x = 0; x < width; ++x, out += 4) {
        if (wide) {
          const uint8_t* p = in + 8 * x;
          out[0] = EightBitOf(Sample16(p + 4));
          out[1] = EightBitOf(Sample16(p + 2));
          out[2] = EightBitOf(Sample16(p));
          out[3] = Alpha16(Sample16(p + 6));
        } else {
          const uint8_t* p = in + 4 * x;
          out[0] = p[2];
          out[1] = p[1];
          out[2] = p[0];
          out[3] = p[3];
        }
      }
      return true;
    case PNG_COLOR_TYPE_PALETTE:
      for (int x = 0; x < width; ++x, out += 4) {
        if (in[x] >= f.palette_size) return false;
        std::memcpy(out, &f.palette[in[x] * 4], 4);
      }
      return true;
  }
  return false;
}

// Everything between setjmp and a longjmp out of libpng lives in `r`, `f`
// and `raw`, which outlive this function, so no destructor is skipped.
bool Run(PngRead& r, RowFormat& f, std::vector<uint8_t>& raw, const CodecLimits& limits,
         VideoFrame& frame) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_crc_action(r.png, PNG_CRC_DEFAULT, PNG_CRC_DEFAULT);
  // The bounds MagickScope sets on the library's PNG coder: at most 8 MiB
  // a chunk, and no text or unknown chunk kept, so that a zTXt bomb is
  // passed over unread on both paths alike.
  png_set_chunk_malloc_max(r.png, 8388608);
  png_set_chunk_cache_max(r.png, 1);
  png_read_info(r.png, r.info);
  png_uint_32 width = 0, height = 0;
  int interlace = 0;
  png_get_IHDR(r.png, r.info, &width, &height, &f.depth, &f.color_type, &interlace, nullptr,
               nullptr);
  if (r.warned || !limits.Admit(width, height) ||
      static_cast<int64_t>(width) * 4 != frame.GetRowSize() ||
      static_cast<int64_t>(height) != frame.GetHeight())
    return false;

  png_bytep trans = nullptr;
  int trans_count = 0;
  png_color_16p key = nullptr;
  f.key = png_get_tRNS(r.png, r.info, &trans, &trans_count, &key) != 0;
  if (f.key && key) f.key_color = *key;
  if (f.color_type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp plte = nullptr;
    f.palette_size = 0;
    if (!png_get_PLTE(r.png, r.info, &plte, &f.palette_size)) return false;
    for (int i = 0; i < f.palette_size; ++i) {
      uint8_t* q = &f.palette[static_cast<size_t>(i) * 4];
      q[0] = plte[i].blue;
      q[1] = plte[i].green;
      q[2] = plte[i].red;
      q[3] = f.key && i < trans_count ? trans[i] : 255;
    }
    f.key = false;
  }
  if (f.depth < 8) png_set_packing(r.png);
  const int passes = png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  const size_t row_bytes = png_get_rowbytes(r.png, r.info);

  uint8_t* base = frame.GetWritePtr();
  const int pitch = frame.GetPitch();
  const auto h = static_cast<int>(height), w = static_cast<int>(width);
  // Frame memory row k holds picture row h - 1 - k. An interlaced picture
  // is complete only after its last pass, so its rows are kept whole.
  raw.resize(row_bytes * (passes > 1 ? height : 1));
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < h; ++y) {
      uint8_t* row = raw.data() + (passes > 1 ? row_bytes * y : 0);
      png_read_row(r.png, row, nullptr);
      if (passes == 1 && !ConvertRow(f, row, base + static_cast<ptrdiff_t>(h - 1 - y) * pitch, w))
        return false;
    }
  if (passes > 1)
    for (int y = 0; y < h; ++y)
      if (!ConvertRow(f, raw.data() + row_bytes * y,
                      base + static_cast<ptrdiff_t>(h - 1 - y) * pitch, w))
        return false;
  // The chunks after the pixels are read too, so that a damaged end is
  // found here as the library finds it.
  png_read_end(r.png, r.info);
  return !r.warned;
}

}  // namespace

bool PngDecoder::Claims(const uint8_t* data, size_t size) {
  return size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

bool PngDecoder::Decode(const uint8_t* data, size_t size, const CodecLimits& limits,
                        VideoFrame& frame) {
  if (!Claims(data, size) || !CommonChunks(data, size)) return false;
  PngRead r(data, size);
  if (!r.info) return false;
  RowFormat f{};
  std::vector<uint8_t> raw;
  return Run(r, f, raw, limits, frame);
}
