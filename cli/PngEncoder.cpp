#include "cli/PngEncoder.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <new>
#include <stdexcept>

#include "cli/TopDown.h"

namespace trel::cli {

namespace {

void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void NoFlush(png_structp) {}

// libpng reports errors by a long jump, so nothing here has a destructor to
// skip: the rows and the output belong to the caller.
bool EncodeRows(png_bytep* rows, int width, int height, bool alpha, std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, Append, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  // The frame's bytes are B, G, R, A: swapped to R, G, B, and A left out
  // where there is no alpha.
  png_set_bgr(png);
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<uint8_t> PngEncoder::Encode(const VideoFrame& frame, bool alpha) {
  const int width = frame.GetRowSize() / 4;
  const int height = frame.GetHeight();
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(TopDownRow(frame, y));
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(frame.GetRowSize()) * static_cast<size_t>(height) / 2);
  if (!EncodeRows(rows.data(), width, height, alpha, &out))
    throw std::runtime_error("libpng could not encode the picture");
  return out;
}

}  // namespace trel::cli
