/*
 * Writes the picture files the reliability tests feed to the readers, and reads back enough of
 * them to prove what they are. MagickCore produces the valid files; damage is then done on the
 * bytes, by changing a header field or cutting the end, so that each file fails in one known way.
 * The format checks look at fixed header offsets without decoding, and so do not depend on the
 * library's view. Each use of the library goes through a LibraryCall object, which supplies the
 * settings, the exception and the image list. Failures to write or find something are thrown as
 * std::runtime_error.
 */
#include "tests/reliability/Fixtures.h"

#include <magick/MagickCore.h>

#include <stdexcept>

#include "tests/support/LibraryCall.h"

namespace {

// Reads from the highest byte down; the cast to unsigned char keeps bytes over 127 from being
// sign-extended. An offset past the end throws through at(), so a malformed file cannot cause a
// stray read.
uint32_t Le(const std::vector<char>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b.at(at + i));
  return v;
}

void SetLe(std::vector<char>& b, size_t at, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; ++i) b.at(at + i) = static_cast<char>(v >> (8 * i));
}

// Halves the strip byte count of page `page` of a little-endian TIFF of one
// strip a page, so that its decoder runs out of data.
void CutTiffStrip(std::vector<char>& b, int page) {
  size_t ifd = Le(b, 4, 4);
  // A directory is a 2-byte entry count, 12 bytes an entry, then the 4-byte offset of the next
  // one: with 10 entries that offset stands at ifd + 122.
  for (int k = 0; k < page; ++k) ifd = Le(b, ifd + 2 + 12 * Le(b, ifd, 2), 4);
  const uint32_t entries = Le(b, ifd, 2);
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t e = ifd + 2 + 12 * i;
    if (Le(b, e, 2) != 279) continue;
    // Tag 279 is StripByteCounts; type 3 means a 2-byte value, otherwise 4 bytes are taken. With a
    // single strip the count is stored in the entry itself, at e + 8, and not behind an offset.
    const int width = Le(b, e + 2, 2) == 3 ? 2 : 4;
    SetLe(b, e + 8, width, Le(b, e + 8, width) / 2);
    return;
  }
  throw std::runtime_error("no strip byte count");
}

}  // namespace

void WriteKind(const std::string& path, Kind kind, int width, int height) {
  LibraryCall lib;
  const bool grey = kind == Kind::kGrey || kind == Kind::kGreyAlpha || kind == Kind::kTgaGrey;
  const bool alpha = kind == Kind::kGreyAlpha || kind == Kind::kTiffAlpha;
  // 16-bit samples whose low bytes matter for the rounding to 8 bits.
  std::vector<uint16_t> samples(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint16_t* q = &samples[(static_cast<size_t>(y) * width + x) * 4];
      // The casts wrap at 65536, which keeps the samples varied: alpha at x = 3, y = 0 is 67003 -
      // 65536 = 1467.
      q[0] = static_cast<uint16_t>(x * 4099 + y * 257 + 127);
      q[1] = grey ? q[0] : static_cast<uint16_t>(y * 7919 + x * 131 + 128);
      q[2] = grey ? q[0] : static_cast<uint16_t>((x + y) * 2999 + 300);
      q[3] = alpha ? static_cast<uint16_t>(x * 9001 + y * 3001 + 40000) : 65535;
    }
  lib.images = ImageList(ConstituteImage(static_cast<size_t>(width), static_cast<size_t>(height),
                                         "BGRA", ShortPixel, samples.data(), lib.exception));
  if (!lib.images) throw std::runtime_error("ConstituteImage failed");
  Image* image = lib.images.get();
  // Without this the writers could store an opaque alpha channel, and the file would not be of the
  // kind asked for.
  if (!alpha) SetImageAlphaChannel(image, DeactivateAlphaChannel);
  switch (kind) {
    case Kind::kPng16:
      image->depth = 16;
      lib.Write("PNG48:" + path);
      break;
    case Kind::kGrey:
    case Kind::kGreyAlpha:
      image->depth = 8;
      SetImageType(image, alpha ? GrayscaleMatteType : GrayscaleType);
      lib.Write("PNG:" + path);
      break;
    case Kind::kPalette: lib.Write("PNG8:" + path); break;
    case Kind::kCmykJpeg:
      TransformImageColorspace(image, CMYKColorspace);
      image->quality = 95;
      lib.Write("JPEG:" + path);
      break;
    case Kind::kTiffAlpha:
      image->depth = 8;
      lib.Write("TIFF:" + path);
      break;
    case Kind::kTga:
    case Kind::kTgaRle:
    case Kind::kTgaGrey:
      image->depth = 8;
      if (grey) SetImageType(image, GrayscaleType);
      image->compression = kind == Kind::kTgaRle ? RLECompression : NoCompression;
      lib.Write("TGA:" + path);
      break;
    case Kind::kBmp8:
    case Kind::kBmpRle8:
    case Kind::kBmp4:
    case Kind::kBmpOs2: {
      // Few enough colours for a 4-bit palette where one is wanted.
      const bool four = kind == Kind::kBmp4;
      QuantizeInfo quantize;
      GetQuantizeInfo(&quantize);
      // 16 colours are the most a 4-bit index can name; 200 fits an 8-bit one.
      quantize.number_colors = four ? 16 : 200;
      quantize.dither = MagickFalse;
      QuantizeImage(&quantize, image);
      image->depth = 8;
      // The writer takes its compression from the settings.
      lib.info->compression = kind == Kind::kBmpRle8 ? RLECompression : NoCompression;
      lib.Write((kind == Kind::kBmpOs2 ? "BMP2:" : "BMP3:") + path);
      break;
    }
  }
}

int BmpCompression(const std::string& path) {
  const std::vector<char> b = ReadBytes(path);
  // The compression field takes bytes 30 to 33, so a shorter file gives -2. A header size of 12
  // marks the OS/2 form, which has no such field, and gives -1.
  if (b.size() < 34) return -2;
  if (static_cast<unsigned char>(b[14]) == 12) return -1;
  return static_cast<unsigned char>(b[30]);
}

int TgaType(const std::string& path) {
  const std::vector<char> b = ReadBytes(path);
  return b.size() < 18 ? -1 : static_cast<unsigned char>(b[2]);
}

PngHeader ReadPngHeader(const std::string& path) {
  const std::vector<char> b = ReadBytes(path);
  // Depth and colour type follow 8 bytes of signature, 8 of chunk length and type, and 8 of width
  // and height. The signature itself is not checked.
  if (b.size() < 26) return {};
  return {static_cast<unsigned char>(b[24]), static_cast<unsigned char>(b[25])};
}

Picture ReadAsSrgb(const std::string& path, int index) {
  LibraryCall lib;
  Image* image = GetImageFromList(lib.Read(path), index);
  // An index past the last image gives a null pointer; throwing here lets callers treat a missing
  // image like an unreadable file.
  if (!image) throw std::runtime_error("no image " + std::to_string(index) + " in " + path);
  if (image->colorspace == CMYKColorspace) TransformImageColorspace(image, sRGBColorspace);
  return lib.Export(image);
}

std::string LibraryColorspace(const std::string& path) {
  LibraryCall lib;
  return CommandOptionToMnemonic(MagickColorspaceOptions, lib.Read(path)->colorspace);
}

// The chunks are well formed and the 16 bytes of data carry their right Adler-32 sum (low half 1,
// high half 16), so what is wrong is the size claimed against the data present.
void WriteClaimingPng(const std::string& path, uint32_t width, uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr = Be32(width) + Be32(height);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
  png += Chunk("IHDR", ihdr);
  // A stored (uncompressed) deflate block of 16 zero bytes.
  png += Chunk("IDAT", std::string("\x78\x01\x01\x10\x00\xef\xff", 7) + std::string(16, '\0') +
                           Be32(0x00100001));
  png += Chunk("IEND", "");
  WriteBytes(path, png);
}

// The arguments pages and damaged count for the TIFF alone; damaged is zero-based and must be
// below pages.
void WriteDamaged(const std::string& path, Damage damage, int pages, int damaged) {
  switch (damage) {
    case Damage::kTiffStripCut: {
      LibraryCall lib;
      for (int k = 0; k < pages; ++k) {
        const Picture p = Pattern(48, 32, 20 + k);
        Image* image = ConstituteImage(48, 32, "BGRA", CharPixel, p.bgra.data(), lib.exception);
        if (!image) throw std::runtime_error("ConstituteImage failed");
        SetImageAlphaChannel(image, DeactivateAlphaChannel);
        image->compression = ZipCompression;
        // The list takes the image over, so lib releases it even if a later page throws.
        AppendImageToList(&lib.images.ref(), image);
      }
      // 32 rows are the full height of a page, which gives the one strip a page that CutTiffStrip
      // relies on.
      SetImageOption(lib.info, "tiff:rows-per-strip", "32");
      lib.info->adjoin = MagickTrue;
      if (!WriteImages(lib.info, lib.images.get(), ("TIFF:" + path).c_str(), lib.exception))
        throw std::runtime_error("cannot write " + path);
      std::vector<char> b = ReadBytes(path);
      CutTiffStrip(b, damaged);
      WriteBytes(path, b);
      return;
    }
    case Damage::kBmpBadIndex: {
      WriteKind(path, Kind::kBmp8, 48, 32);
      std::vector<char> b = ReadBytes(path);
      // Two colours in the table; every index past 1 is out of it.
      SetLe(b, 46, 4, 2);
      // Offset 10 holds where the pixels start; the byte changed is the sixth pixel of the first
      // stored row.
      b.at(Le(b, 10, 4) + 5) = static_cast<char>(250);
      WriteBytes(path, b);
      return;
    }
    case Damage::kBmpRleCut: {
      WriteKind(path, Kind::kBmpRle8, 48, 32);
      std::vector<char> b = ReadBytes(path);
      const size_t data = Le(b, 10, 4);
      // Header and palette stay whole and a third of the pixel data is kept: with data at 1078,
      // 4078 bytes become 2078. The size field is then updated to agree, leaving the missing data
      // as the damage.
      b.resize(data + (b.size() - data) / 3);
      SetLe(b, 2, 4, static_cast<uint32_t>(b.size()));
      WriteBytes(path, b);
      return;
    }
    case Damage::kJpegCut:
    case Damage::kPngCut: {
      WritePicture(path, Pattern(48, 32, 3), false);
      std::vector<char> b = ReadBytes(path);
      b.resize(b.size() * 3 / 5);
      WriteBytes(path, b);
      return;
    }
  }
}
