// Picture files of particular kinds for the bad-input table, written with
// the image library, and the library's own reading to compare with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/FileBytes.h"
#include "tests/support/Picture.h"
#include "tests/support/PngChunk.h"

enum class Kind {
  kPng16,
  kGrey,
  kPalette,
  kGreyAlpha,
  kCmykJpeg,
  kTiffAlpha,
  // Formats without alpha whose coders leave the opacity sample unset.
  kTga,
  kTgaRle,
  kTgaGrey,
  kBmp8,
  kBmpRle8,
  kBmp4,
  kBmpOs2,
};

// The compression field of a BMP's header (0 none, 1 RLE8), or -1
// for a core (OS/2) header, which has none.
int BmpCompression(const std::string& path);
// The image type byte of a TGA header (2 colour, 3 grey, 10 and 11 RLE).
int TgaType(const std::string& path);

// A width x height picture of that kind with detail in every sample.
void WriteKind(const std::string& path, Kind kind, int width, int height);

// PNG header fields: bit depth and colour type.
struct PngHeader {
  int depth = -1;
  int color_type = -1;
};
PngHeader ReadPngHeader(const std::string& path);

// What the library reads, in sRGB (as it does when writing an RGB format),
// exported as 8-bit BGRA; A = 255 without alpha.
Picture ReadAsSrgb(const std::string& path, int index = 0);
// Colour model the library reports for the file's first image.
std::string LibraryColorspace(const std::string& path);

// A PNG of one IHDR (claiming width x height, RGBA), a small IDAT and IEND,
// every chunk with a valid CRC.
void WriteClaimingPng(const std::string& path, uint32_t width, uint32_t height);

// Damaged files of the kinds people have, made from good ones.
enum class Damage {
  kTiffStripCut,  // a deflate TIFF whose strip is cut short: a coder error
  kBmpBadIndex,   // a palette BMP with an index past its colours: corrupt image error
  kBmpRleCut,     // an RLE BMP whose pixel stream is cut: corrupt image error
  kJpegCut,       // a JPEG cut short: a warning, the decoder fills the rest
  kPngCut,        // a PNG cut short
};
// A 48 x 32 picture damaged so; a TIFF has `pages` pages, page `damaged`
// being the damaged one, the others whole.
void WriteDamaged(const std::string& path, Damage damage, int pages = 1, int damaged = 0);
