// PNG and JPEG straight from their codecs: for files of every kind, made
// here with the image library's own writer, the direct path's frame must
// equal the library's read stored by CopyImageToFrame, byte for byte; for
// what it must leave to the library it must decline.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "bridge/DirectRead.h"
#include "bridge/PixelTransfer.h"
#include "common/MagickScope.h"
#include "host/ScriptEnvironment.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FrameBytes.h"
#include "tests/support/LibraryCall.h"
#include "tests/support/Picture.h"
#include "tests/support/PngChunk.h"
#include "tests/support/RegisteredHost.h"
#include "tests/support/TempDir.h"

using namespace trel::host;

namespace {

constexpr uint8_t kPoison = 0xCD;

// The picture as the library writes it with these settings ("png:color-type"
// and the like as image options, the rest by a hook on the settings and the
// image).
using Tweak = std::function<void(ImageInfo*, Image*)>;
void WriteWith(const std::string& path, const Picture& p, bool alpha,
               const std::vector<std::pair<const char*, const char*>>& options,
               const Tweak& tweak = nullptr) {
  LibraryCall lib;
  lib.images =
      ImageList(ConstituteImage(static_cast<size_t>(p.width), static_cast<size_t>(p.height), "BGRA",
                                CharPixel, p.bgra.data(), lib.exception));
  ASSERT_TRUE(lib.images);
  if (!alpha) SetImageAlphaChannel(lib.images.get(), DeactivateAlphaChannel);
  for (const auto& [key, value] : options) SetImageOption(lib.info, key, value);
  if (tweak) tweak(lib.info, lib.images.get());
  lib.Write(path);
}

// Today's frame: the library's read stored by the pixel transfer.
Picture LibraryFrame(ScriptEnvironment& env, const std::string& file, int width, int height) {
  PVideoFrame frame = NewFrame(env, width, height);
  MagickScope scope;
  const ImageList list = scope.Read(file.c_str());
  EXPECT_TRUE(list) << file;
  if (list) CopyImageToFrame(list.get(), *frame, CS_BGR32, scope.exception());
  return FromFrame(*frame);
}

// The direct path as the sources call it: inside a scope, through the gate.
bool DecodeDirect(const std::string& file, VideoFrame& frame, int pixel_type = CS_BGR32,
                  bool upright = false) {
  MagickScope scope;
  const OpenedName opened(file);
  return DirectRead().Decode(file.c_str(), opened, pixel_type, upright, frame);
}

// Expects the direct path to take the file and give today's frame.
void ExpectSameFrame(const std::string& file, int width, int height) {
  ScriptEnvironment env({/*extra_pitch*/ 20, /*fill*/ kPoison});
  const Picture want = LibraryFrame(env, file, width, height);
  PVideoFrame frame = NewFrame(env, width, height);
  ASSERT_TRUE(DecodeDirect(file, *frame)) << "the direct path declined";
  EXPECT_TRUE(SamePixels(FromFrame(*frame), want));
  EXPECT_TRUE(PaddingIs(*frame, kPoison));
}

bool Declines(const std::string& file, int width, int height) {
  ScriptEnvironment env({20, kPoison});
  PVideoFrame frame = NewFrame(env, width, height);
  return !DecodeDirect(file, *frame);
}

// A picture of few colours (for palettes of 1, 2 and 4 bits) with binary or
// graded alpha.
Picture FewColours(int width, int height, int colours, int alpha_levels) {
  Picture p = Pattern(width, height, 5, alpha_levels > 1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* q = p.at(x, y);
      const int c = (x * 3 + y * 5) % colours;
      q[0] = static_cast<uint8_t>(40 * c + 7);
      q[1] = static_cast<uint8_t>(255 - 30 * c);
      q[2] = static_cast<uint8_t>(90 + 20 * c);
      q[3] = alpha_levels > 1
                 ? static_cast<uint8_t>(255 * ((x + y) % alpha_levels) / (alpha_levels - 1))
                 : 255;
    }
  return p;
}

// Grey values spread over the whole range.
Picture Greys(int width, int height, int levels) {
  Picture p = Solid(width, height, 0, 0, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* q = p.at(x, y);
      q[0] = q[1] = q[2] = static_cast<uint8_t>(255 * ((x * 7 + y * 3) % levels) / (levels - 1));
    }
  return p;
}

// Pixels of one colour, grey 77, for a tRNS colour key to mark.
Picture WithKey(Picture p) {
  for (int y = 0; y < p.height; y += 2)
    for (int x = 0; x < p.width; x += 3) {
      uint8_t* q = p.at(x, y);
      q[0] = q[1] = q[2] = 77;
    }
  return p;
}

// The chunk types of a PNG in file order.
std::vector<std::string> ChunkTypes(const std::string& file) {
  const std::string b = FileContents(file);
  std::vector<std::string> types;
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint32_t len = uint32_t{static_cast<uint8_t>(b[at])} << 24 |
                         uint32_t{static_cast<uint8_t>(b[at + 1])} << 16 |
                         uint32_t{static_cast<uint8_t>(b[at + 2])} << 8 |
                         static_cast<uint8_t>(b[at + 3]);
    types.push_back(b.substr(at + 4, 4));
    at += 12 + size_t{len};
  }
  return types;
}

struct IhdrFields {
  int depth, colour_type, interlace;
};
IhdrFields Ihdr(const std::string& file) {
  const std::string b = FileContents(file);
  return {static_cast<uint8_t>(b[24]), static_cast<uint8_t>(b[25]), static_cast<uint8_t>(b[28])};
}

// The file with a chunk put in before the first IDAT, its CRC computed.
void InsertChunk(const std::string& file, const std::string& type, const std::string& data) {
  std::string b = FileContents(file);
  b.insert(b.find("IDAT") - 4, Chunk(type, data));
  WriteBytes(file, b);
}

std::string Zlib(const std::string& in) {
  uLongf n = compressBound(static_cast<uLong>(in.size()));
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
           static_cast<uLong>(in.size()));
  out.resize(n);
  return out;
}

// An ICC profile libpng accepts for an RGB picture: a header with the D50
// illuminant, one tag (the white point) and filler that does not compress,
// since libpng refuses a chunk shorter than its first read.
std::string IccProfile() {
  std::string p(1024, '\0');
  uint32_t s = 1;
  for (char& c : p) c = static_cast<char>((s = s * 1664525u + 1013904223u) >> 24);
  auto put = [&](size_t at, const std::string& s) { p.replace(at, s.size(), s); };
  const std::string d50 = Be32(0x0000F6D6) + Be32(0x00010000) + Be32(0x0000D32D);
  p.replace(0, 164, std::string(164, '\0'));
  put(0, Be32(1024));
  put(8, Be32(0x02100000));
  put(12, "mntr");
  put(16, "RGB ");
  put(20, "XYZ ");
  put(36, "acsp");
  put(68, d50);
  put(128, Be32(1) + "wtpt" + Be32(144) + Be32(20));
  put(144, "XYZ " + Be32(0) + d50);
  return p;
}

struct PngCase {
  const char* label;
  Picture picture;
  bool alpha;
  const char* type;   // png:color-type
  const char* depth;  // png:bit-depth
  bool interlace = false;
  std::string trns;   // a tRNS chunk's data put in, when not empty
  bool deep = false;  // 16-bit samples with detail below the top 8 bits
};

// The picture with 16-bit samples: each 8-bit value v as v * 257, and with
// `deep` a low byte of its own in every pixel (the same in B, G and R, so
// that grey stays grey).
ImageList Constituted16(const Picture& p, bool deep, ExceptionInfo* exception) {
  std::vector<uint16_t> samples(p.bgra.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const size_t pixel = i / 4;
    const int noise = deep ? static_cast<int>((pixel * 2654435761u) >> 24) - 128 : 0;
    samples[i] = static_cast<uint16_t>(std::clamp(p.bgra[i] * 257 + noise, 0, 65535));
  }
  return ImageList(ConstituteImage(static_cast<size_t>(p.width), static_cast<size_t>(p.height),
                                   "BGRA", ShortPixel, samples.data(), exception));
}

class DirectPng : public ::testing::TestWithParam<PngCase> {};

TEST_P(DirectPng, EqualsTheLibrarysRead) {
  const PngCase& c = GetParam();
  TempDir dir;
  const std::string file = dir.file("p.png");
  {
    LibraryCall lib;
    lib.images = Constituted16(c.picture, c.deep, lib.exception);
    ASSERT_TRUE(lib.images);
    if (!c.alpha) SetImageAlphaChannel(lib.images.get(), DeactivateAlphaChannel);
    SetImageOption(lib.info, "png:color-type", c.type);
    SetImageOption(lib.info, "png:bit-depth", c.depth);
    SetImageOption(lib.info, "png:exclude-chunks", "bKGD,tRNS");
    if (c.interlace) lib.info->interlace = lib.images.get()->interlace = PNGInterlace;
    lib.Write(file);
  }
  if (!c.trns.empty()) InsertChunk(file, "tRNS", c.trns);
  // The writer made the kind of file the case names.
  const IhdrFields ihdr = Ihdr(file);
  ASSERT_EQ(ihdr.depth, std::atoi(c.depth));
  ASSERT_EQ(ihdr.colour_type, std::atoi(c.type));
  ASSERT_EQ(ihdr.interlace, c.interlace ? 1 : 0);
  ExpectSameFrame(file, c.picture.width, c.picture.height);
}

PngCase Case(const char* label, Picture p, bool alpha, const char* type, const char* depth) {
  return {label, std::move(p), alpha, type, depth, false, {}, false};
}
PngCase Interlaced(PngCase c) {
  c.interlace = true;
  return c;
}
PngCase Keyed(PngCase c, std::string trns) {
  c.trns = std::move(trns);
  return c;
}
PngCase Deep(PngCase c) {
  c.deep = true;
  return c;
}

Picture GreyAlpha(int width, int height) {
  Picture p = Greys(width, height, 256);
  const Picture a = Pattern(width, height, 3, true);
  for (size_t i = 3; i < p.bgra.size(); i += 4) p.bgra[i] = a.bgra[i];
  return p;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, DirectPng,
    ::testing::Values(
        Case("grey1", Greys(37, 23, 2), false, "0", "1"),
        Case("grey2", Greys(37, 23, 4), false, "0", "2"),
        Case("grey4", Greys(37, 23, 16), false, "0", "4"),
        Case("grey8", Greys(37, 23, 256), false, "0", "8"),
        Deep(Case("grey16", Greys(37, 23, 256), false, "0", "16")),
        Keyed(Case("grey8_trns", Greys(37, 23, 256), false, "0", "8"), Bytes({0, 0})),
        Keyed(Case("grey2_trns", Greys(37, 23, 4), false, "0", "2"), Bytes({0, 2})),
        Keyed(Case("grey16_trns", Greys(37, 23, 4), false, "0", "16"), Bytes({0x55, 0x55})),
        Case("grey_alpha8", GreyAlpha(37, 23), true, "4", "8"),
        Deep(Case("grey_alpha16", GreyAlpha(37, 23), true, "4", "16")),
        Case("palette1", FewColours(37, 23, 2, 1), false, "3", "1"),
        Case("palette2", FewColours(37, 23, 4, 1), false, "3", "2"),
        Case("palette4", FewColours(37, 23, 13, 1), false, "3", "4"),
        Case("palette8", FewColours(37, 23, 200, 1), false, "3", "8"),
        Keyed(Case("palette8_trns", FewColours(37, 23, 50, 1), false, "3", "8"),
              Bytes({0, 128, 255, 64, 1})),
        Keyed(Case("palette4_trns", FewColours(37, 23, 5, 1), false, "3", "4"), Bytes({200, 0})),
        Case("rgb8", Pattern(37, 23, 3), false, "2", "8"),
        Deep(Case("rgb16", Pattern(37, 23, 3), false, "2", "16")),
        Keyed(Case("rgb8_trns", WithKey(Pattern(37, 23, 4)), false, "2", "8"),
              Bytes({0, 77, 0, 77, 0, 77})),
        Keyed(Case("rgb16_trns", WithKey(Pattern(37, 23, 4)), false, "2", "16"),
              Bytes({77, 77, 77, 77, 77, 77})),
        Case("rgba8", Pattern(37, 23, 6, true), true, "6", "8"),
        Deep(Case("rgba16", Pattern(37, 23, 6, true), true, "6", "16")),
        Interlaced(Case("interlaced_rgb8", Pattern(37, 23, 7), false, "2", "8")),
        Interlaced(Deep(Case("interlaced_rgba16", Pattern(37, 23, 7, true), true, "6", "16"))),
        Interlaced(Case("interlaced_grey1", Greys(37, 23, 2), false, "0", "1")),
        Interlaced(Keyed(Case("interlaced_palette4_trns", FewColours(37, 23, 5, 1), false, "3",
                              "4"),
                         Bytes({0, 100}))),
        Case("one_pixel", Pattern(1, 1, 8), false, "2", "8"),
        Interlaced(Deep(Case("one_pixel_interlaced", Pattern(1, 1, 8, true), true, "6", "16")))),
    [](const auto& info) { return std::string(info.param.label); });

// Every 16-bit value once: the library's rounding to 8 bits, all of it.
TEST(DirectPng, RoundsEvery16BitSampleAsTheLibrary) {
  TempDir dir;
  const std::string file = dir.file("all.png");
  {
    std::vector<uint16_t> bgra(256 * 256 * 4);
    for (size_t i = 0; i < 65536; ++i) {
      bgra[i * 4] = static_cast<uint16_t>(i);
      bgra[i * 4 + 1] = static_cast<uint16_t>(65535 - i);
      bgra[i * 4 + 2] = static_cast<uint16_t>(i * 7919);
      bgra[i * 4 + 3] = static_cast<uint16_t>(i * 31);
    }
    LibraryCall lib;
    lib.images =
        ImageList(ConstituteImage(256, 256, "BGRA", ShortPixel, bgra.data(), lib.exception));
    ASSERT_TRUE(lib.images);
    SetImageOption(lib.info, "png:bit-depth", "16");
    SetImageOption(lib.info, "png:color-type", "6");
    lib.Write(file);
  }
  ASSERT_EQ(Ihdr(file).depth, 16);
  ExpectSameFrame(file, 256, 256);
}

// Chunks the library reads as metadata and does not apply to the samples.
TEST(DirectPng, ColourChunksLeaveTheSamplesAlone) {
  const std::string iccp = std::string("trel") + '\0' + '\0' + Zlib(IccProfile());
  const struct {
    const char* label;
    const char* type;
    std::string data;
  } chunks[] = {{"gAMA linear", "gAMA", Be32(100000)},
                {"gAMA 2.2", "gAMA", Be32(45455)},
                {"sRGB", "sRGB", std::string(1, '\0')},
                {"iCCP", "iCCP", iccp},
                {"sBIT 5 bits", "sBIT", "\5\5\5"},
                {"cHRM", "cHRM",
                 Be32(31270) + Be32(32900) + Be32(64000) + Be32(33000) + Be32(30000) + Be32(60000) +
                     Be32(15000) + Be32(6000)}};
  for (const auto& c : chunks) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string file = dir.file("c.png");
    WriteWith(file, Pattern(19, 11, 9), false,
              {{"png:color-type", "2"}, {"png:bit-depth", "8"}, {"png:exclude-chunks", "all"}});
    InsertChunk(file, c.type, c.data);
    const std::vector<std::string> types = ChunkTypes(file);
    ASSERT_EQ(std::count(types.begin(), types.end(), c.type), 1);
    ExpectSameFrame(file, 19, 11);
  }
}

struct JpegCase {
  const char* label;
  const char* sampling;  // null: grey
  bool progressive;
  bool restarts;  // a restart marker after every MCU row
  int width, height;
};

// The library's writer sets no restart interval, so those files are made by
// libjpeg itself, colour subsampled 2 x 2.
void WriteWithRestarts(const std::string& path, const Picture& p, bool progressive) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(p.width);
  c.image_height = static_cast<JDIMENSION>(p.height);
  c.input_components = 4;
  c.in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  c.restart_in_rows = 1;
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(p.at(0, static_cast<int>(c.next_scanline)));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  WriteBytes(path, std::string(reinterpret_cast<char*>(out), size));
  free(out);
  jpeg_destroy_compress(&c);
}

class DirectJpeg : public ::testing::TestWithParam<JpegCase> {};

bool HasMarker(const std::string& bytes, uint8_t second) {
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (static_cast<uint8_t>(bytes[i]) == 0xFF && static_cast<uint8_t>(bytes[i + 1]) == second)
      return true;
  return false;
}

TEST_P(DirectJpeg, EqualsTheLibrarysRead) {
  const JpegCase& c = GetParam();
  TempDir dir;
  const std::string file = dir.file("p.jpg");
  if (c.restarts)
    WriteWithRestarts(file, Pattern(c.width, c.height, 11), c.progressive);
  else
    WriteWith(file, Pattern(c.width, c.height, 11), false, {}, [&](ImageInfo* info, Image* image) {
      info->quality = image->quality = 90;
      if (c.progressive) info->interlace = image->interlace = JPEGInterlace;
      if (c.sampling)
        (void)CloneString(&info->sampling_factor, c.sampling);
      else
        SetImageColorspace(image, GRAYColorspace);
    });
  const std::string bytes = FileContents(file);
  ASSERT_EQ(HasMarker(bytes, 0xC2), c.progressive) << "progressive";
  ASSERT_EQ(HasMarker(bytes, 0xD0), c.restarts) << "restart markers";
  ExpectSameFrame(file, c.width, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, DirectJpeg,
    ::testing::Values(JpegCase{"s444", "1x1", false, false, 45, 27},
                      JpegCase{"s422", "2x1", false, false, 45, 27},
                      JpegCase{"s420", "2x2", false, false, 45, 27},
                      JpegCase{"s411", "4x1", false, false, 45, 27},
                      JpegCase{"s440", "1x2", false, false, 45, 27},
                      JpegCase{"grey", nullptr, false, false, 45, 27},
                      JpegCase{"progressive444", "1x1", true, false, 45, 27},
                      JpegCase{"progressive420", "2x2", true, false, 64, 48},
                      JpegCase{"progressive_grey", nullptr, true, false, 33, 17},
                      JpegCase{"restarts420", "2x2", false, true, 80, 64},
                      JpegCase{"restarts_progressive", "2x1", true, true, 80, 64},
                      JpegCase{"one_pixel", "2x2", false, false, 1, 1}),
    [](const auto& info) { return std::string(info.param.label); });

// What the direct path leaves to the library; the sources then read it
// there as before.
TEST(DirectRead, DeclinesWhatTheLibraryMustRead) {
  TempDir dir;
  const Picture p = Pattern(24, 16, 12);
  const std::string png = dir.file("a.png"), jpg = dir.file("a.jpg");
  WritePicture(png, p, false);
  WritePicture(jpg, p, false);
  EXPECT_FALSE(Declines(png, 24, 16));
  EXPECT_FALSE(Declines(jpg, 24, 16));

  ScriptEnvironment env;
  // RGB64 clips take the library's 16-bit samples.
  {
    VideoInfo vi{};
    vi.width = 24;
    vi.height = 16;
    vi.pixel_type = CS_BGR64;
    PVideoFrame deep = env.NewVideoFrame(vi, 16);
    EXPECT_FALSE(DecodeDirect(png, *deep, CS_BGR64));
  }

  // Another size than the frame's is resampled by the library.
  EXPECT_TRUE(Declines(png, 23, 16));
  EXPECT_TRUE(Declines(jpg, 24, 17));

  // Names the library reads otherwise than as a plain path.
  for (const std::string& name : {"png:" + png, png + "[0]", std::string("-")})
    EXPECT_TRUE(Declines(name, 24, 16)) << name;
  const std::string named_jpeg = dir.file("jpeg-in.png");
  WriteBytes(named_jpeg, FileContents(jpg));
  EXPECT_TRUE(Declines(named_jpeg, 24, 16)) << "a JPEG named .png";
  const std::string other = dir.file("a.gif");
  WriteBytes(other, FileContents(png));
  EXPECT_TRUE(Declines(other, 24, 16)) << "a PNG named .gif";

  // APNG, private chunks, damage.
  const std::string apng = dir.file("anim.png");
  WriteBytes(apng, FileContents(png));
  InsertChunk(apng, "acTL", Be32(1) + Be32(0));
  EXPECT_TRUE(Declines(apng, 24, 16)) << "APNG";
  const std::string private_chunk = dir.file("private.png");
  WriteBytes(private_chunk, FileContents(png));
  InsertChunk(private_chunk, "prVt", "x");
  EXPECT_TRUE(Declines(private_chunk, 24, 16)) << "private chunk";
  const std::string bad_crc = dir.file("crc.png");
  WriteBytes(bad_crc, FileContents(png));
  InsertChunk(bad_crc, "gAMA", Be32(45455));
  {
    std::string b = FileContents(bad_crc);
    b[8 + 25 + 12] ^= 1;  // the gAMA value, under its old CRC
    WriteBytes(bad_crc, b);
  }
  EXPECT_TRUE(Declines(bad_crc, 24, 16)) << "ancillary CRC error (a warning)";
  for (const std::string& file : {png, jpg}) {
    const std::string cut = file + ".cut" + file.substr(file.size() - 4);
    const std::string b = FileContents(file);
    WriteBytes(cut, b.substr(0, b.size() * 2 / 3));
    EXPECT_TRUE(Declines(cut, 24, 16)) << cut;
  }

  // An Exif block (orientation 6, turned) where the clip turns pictures
  // upright: the library turns it. Without that, the block changes nothing.
  const std::string exif = dir.file("exif.jpg");
  {
    const std::string tiff = std::string("MM\0\x2a", 4) + Be32(8) + std::string("\0\1", 2) +
                             std::string("\x01\x12\0\3", 4) + Be32(1) + std::string("\0\6\0\0", 4) +
                             Be32(0);
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const auto length = static_cast<uint16_t>(body.size() + 2);
    std::string b = FileContents(jpg);
    b.insert(2, std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
                    static_cast<char>(length & 0xFF) + body);
    WriteBytes(exif, b);
  }
  EXPECT_TRUE(DecodeDirect(exif, *NewFrame(env, 24, 16), CS_BGR32, /*upright*/ true) == false);
  EXPECT_TRUE(DecodeDirect(exif, *NewFrame(env, 24, 16), CS_BGR32, /*upright*/ false));

  // CMYK, and samples of 12 bits.
  const std::string cmyk = dir.file("cmyk.jpg");
  WriteWith(cmyk, p, false, {},
            [](ImageInfo*, Image* image) { TransformImageColorspace(image, CMYKColorspace); });
  EXPECT_TRUE(Declines(cmyk, 24, 16)) << "CMYK";
  const std::string deep = dir.file("deep.jpg");
  {
    std::string b = FileContents(jpg);
    const size_t sof = b.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    b[sof + 4] = 12;
    WriteBytes(deep, b);
  }
  EXPECT_TRUE(Declines(deep, 24, 16)) << "12-bit samples";

  // Not a regular file.
  EXPECT_TRUE(Declines(dir.path() + "/", 24, 16));
  EXPECT_TRUE(Declines(dir.file("missing.png"), 24, 16));
}

// Frames made on several threads at once, as the real server's threads make
// them: each equals the library's read.
TEST(DirectRead, ThreadsDecodeSideBySide) {
  TempDir dir;
  const std::string png = dir.file("t.png"), jpg = dir.file("t.jpg");
  WritePicture(png, Pattern(64, 40, 31, true), true);
  WritePicture(jpg, Pattern(64, 40, 32), false);
  ScriptEnvironment env({20, kPoison});
  const Picture want_png = LibraryFrame(env, png, 64, 40);
  const Picture want_jpg = LibraryFrame(env, jpg, 64, 40);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      ScriptEnvironment own({20, kPoison});
      for (int i = 0; i < 20; ++i) {
        const bool is_png = (t + i) % 2 == 0;
        PVideoFrame frame = NewFrame(own, 64, 40);
        if (!DecodeDirect(is_png ? png : jpg, *frame) ||
            FromFrame(*frame).bgra != (is_png ? want_png : want_jpg).bgra)
          ++wrong;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The security policy holds on the direct path as on the library's: a
// user's file that refuses the coders, a path or a width leaves the read to
// the library, which refuses it.
TEST(DirectRead, ThePolicysRefusalsHold) {
  TempDir dir;
  const std::string png = dir.file("p.png"), jpg = dir.file("p.jpg");
  const std::string hidden = dir.file("hidden.png");
  WritePicture(png, Pattern(20, 10, 41), false);
  WritePicture(jpg, Pattern(20, 10, 42), false);
  WritePicture(hidden, Pattern(20, 10, 43), false);
  const struct {
    const char* rule;
    std::string file;
  } cases[] = {
      {"<policy domain=\"coder\" rights=\"none\" pattern=\"PNG\"/>", png},
      {"<policy domain=\"coder\" rights=\"none\" pattern=\"JPEG\"/>", jpg},
      {"<policy domain=\"path\" rights=\"none\" pattern=\"*hidden*\"/>", hidden},
      {"<policy domain=\"resource\" name=\"width\" value=\"16\"/>", png},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    TempDir config;
    std::ofstream(config.file("policy.xml")) << "<policymap>\n  " << c.rule << "\n</policymap>\n";
    ASSERT_EQ(setenv("MAGICK_CONFIGURE_PATH", config.path().c_str(), 1), 0);
    ScriptEnvironment env;
    EXPECT_TRUE(Declines(c.file, 20, 10));
    ASSERT_EQ(unsetenv("MAGICK_CONFIGURE_PATH"), 0);
    EXPECT_FALSE(Declines(c.file, 20, 10)) << "refused without the rule";
  }
}

// Path rules hold for the file as the library meets it, through the gate's
// descriptor: a rule on the real path refuses a link to it on both paths,
// and a rule on a link's own name, which the library never sees, refuses
// neither, so the direct path takes what the library reads.
TEST(DirectRead, PathRulesHoldForTheFileAsTheLibraryMeetsIt) {
  TempDir dir;
  const std::string target = dir.file("target-file.png");
  const std::string alias = dir.file("via-alias.png");
  WritePicture(target, Pattern(20, 10, 44), false);
  ASSERT_EQ(symlink(target.c_str(), alias.c_str()), 0);
  const struct {
    const char* pattern;
    bool library_reads;
  } cases[] = {{"*target-file*", false}, {"*via-alias*", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    TempDir config;
    std::ofstream(config.file("policy.xml"))
        << "<policymap>\n  <policy domain=\"path\" rights=\"none\" pattern=\"" << c.pattern
        << "\"/>\n</policymap>\n";
    ASSERT_EQ(setenv("MAGICK_CONFIGURE_PATH", config.path().c_str(), 1), 0);
    {
      MagickScope scope;
      EXPECT_EQ(static_cast<bool>(scope.Read(alias.c_str())), c.library_reads);
    }
    if (c.library_reads)
      ExpectSameFrame(alias, 20, 10);
    else
      EXPECT_TRUE(Declines(alias, 20, 10));
    ASSERT_EQ(unsetenv("MAGICK_CONFIGURE_PATH"), 0);
  }
}

TEST(DirectRead, TheSettingLeavesEveryReadToTheLibrary) {
  TempDir dir;
  const std::string png = dir.file("a.png");
  WritePicture(png, Pattern(8, 8, 1), false);
  for (const char* value : {"1", "yes"}) {
    ASSERT_EQ(setenv("TREL_NO_DIRECT_READ", value, 1), 0);
    EXPECT_TRUE(Declines(png, 8, 8)) << value;
  }
  for (const char* value : {"0", ""}) {
    ASSERT_EQ(setenv("TREL_NO_DIRECT_READ", value, 1), 0);
    EXPECT_FALSE(Declines(png, 8, 8)) << value;
  }
  ASSERT_EQ(unsetenv("TREL_NO_DIRECT_READ"), 0);
}

}  // namespace

namespace {

// Every frame of a sequence whose files the direct path takes or leaves,
// against the same clip made with the direct path off.
TEST(DirectRead, SequencesShowTheLibrarysFrames) {
  TempDir dir;
  const Picture p = Pattern(40, 24, 21, true);
  auto name = [&](int i, const char* ext) { return dir.file("f" + std::to_string(i) + ext); };
  WritePicture(name(0, ".png"), p, false);
  WriteWith(name(1, ".png"), p, true, {{"png:bit-depth", "16"}}, [](ImageInfo* info, Image* image) {
    info->interlace = image->interlace = PNGInterlace;
  });
  WritePicture(name(2, ".png"), p, true);
  InsertChunk(name(2, ".png"), "acTL", Be32(1) + Be32(0));
  const std::string whole = FileContents(name(0, ".png"));
  WriteBytes(name(3, ".png"), whole.substr(0, whole.size() / 2));
  WritePicture(name(4, ".png"), Pattern(30, 20, 22), false);  // resampled
  // 5 is missing.
  WritePicture(name(0, ".jpg"), p, false);
  const std::string jpeg = FileContents(name(0, ".jpg"));
  WriteBytes(name(1, ".jpg"), jpeg.substr(0, jpeg.size() * 3 / 4));  // the library warns
  WriteWith(name(2, ".jpg"), p, false, {},
            [](ImageInfo*, Image* image) { TransformImageColorspace(image, CMYKColorspace); });
  WriteWith(name(3, ".jpg"), p, false, {}, [](ImageInfo* info, Image* image) {
    info->interlace = image->interlace = JPEGInterlace;
  });

  auto frames = [&](const char* pattern, int stop) {
    RegisteredHost host({20, kPoison});
    ScriptEnvironment& env = host.env;
    const PClip clip =
        env.Call("trelreadseq", {}, {{"file", dir.file(pattern).c_str()}, {"stop", stop}}).AsClip();
    std::vector<Picture> all;
    for (int n = 0; n <= stop; ++n) all.push_back(FromFrame(*clip->GetFrame(n, &env)));
    return all;
  };
  for (const auto& [pattern, stop] : {std::pair{"f%d.png", 5}, std::pair{"f%d.jpg", 3}}) {
    const std::vector<Picture> direct = frames(pattern, stop);
    ASSERT_EQ(setenv("TREL_NO_DIRECT_READ", "1", 1), 0);
    const std::vector<Picture> library = frames(pattern, stop);
    ASSERT_EQ(unsetenv("TREL_NO_DIRECT_READ"), 0);
    for (int n = 0; n <= stop; ++n) EXPECT_TRUE(SamePixels(direct[n], library[n])) << pattern << n;
  }
}

}  // namespace
