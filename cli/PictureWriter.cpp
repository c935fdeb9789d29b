#include "cli/PictureWriter.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "cli/JpegEncoder.h"
#include "cli/PngEncoder.h"
#include "cli/TempFile.h"
#include "cli/TopDown.h"
#include "cli/UsageError.h"
#include "common/ImageList.h"
#include "common/MagickScope.h"

namespace trel::cli {

namespace {

struct BlobFree {
  void operator()(unsigned char* p) const { RelinquishMagickMemory(p); }
};

std::string Reason(const ExceptionInfo* e) {
  std::string s = e->reason ? e->reason : "the image library gave no reason";
  if (e->description) s += std::string(" (") + e->description + ")";
  return s;
}

// Formats whose pictures the library writes with 16-bit samples.
constexpr const char* kDeepFormats[] = {"PNG",  "PNG48", "PNG64", "TIFF", "TIF",  "TIFF64",
                                        "PTIF", "PPM",   "PGM",   "PNM",  "PAM",  "DPX",
                                        "EXR",  "MIFF",  "PSD",   "SGI",  "FITS", "JP2"};

// True when no pixel of the top-down samples is transparent in any degree.
template <class Sample>
bool Opaque(const uint8_t* pixels, size_t bytes) {
  for (size_t i = 3 * sizeof(Sample); i < bytes; i += 4 * sizeof(Sample)) {
    Sample a;
    std::memcpy(&a, pixels + i, sizeof a);
    if (a != std::numeric_limits<Sample>::max()) return false;
  }
  return true;
}

// The library's quality for a JPEG picture without a quality of its own.
constexpr int kJpegQuality = 92;

JpegEncoder::Sampling Sampling(PictureWriter::Options::Chroma chroma) {
  switch (chroma) {
    case PictureWriter::Options::Chroma::k444: return {1, 1};
    case PictureWriter::Options::Chroma::k422: return {2, 1};
    case PictureWriter::Options::Chroma::k420: break;
  }
  return {2, 2};
}

// The library's sampling factors: luma's against each chroma's.
const char* SamplingFactor(PictureWriter::Options::Chroma chroma) {
  switch (chroma) {
    case PictureWriter::Options::Chroma::k444: return "1x1,1x1,1x1";
    case PictureWriter::Options::Chroma::k422: return "2x1,1x1,1x1";
    case PictureWriter::Options::Chroma::k420: break;
  }
  return "2x2,1x1,1x1";
}

}  // namespace

bool PictureWriter::Holds16Bits(const std::string& format) {
  for (const char* f : kDeepFormats)
    if (format == f) return true;
  return false;
}

std::string PictureWriter::FormatOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : base.substr(dot + 1);
  // Only plain extensions: the library reads other characters as patterns.
  bool plain = !ext.empty();
  for (char& c : ext) {
    plain = plain && std::isalnum(static_cast<unsigned char>(c));
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (!plain)
    throw UsageError("cannot tell the picture format of \"" + path +
                     "\": end the name with an extension such as .png");
  // The library writes an MPC picture's pixels to a companion file beside
  // the name it is given, which here is the temporary one.
  if (ext == "MPC")
    throw UsageError("cannot write ." + base.substr(dot + 1) + " pictures (\"" + path +
                     "\"): their pixels go to a companion file; choose another format");
  MagickScope scope;
  const MagickInfo* info = GetMagickInfo(ext.c_str(), scope.exception());
  if (!info || !info->encoder)
    throw UsageError("the image library cannot write ." + base.substr(dot + 1) + " pictures (\"" +
                     path + "\")");
  return ext;
}

PictureWriter::ChromaFormat PictureWriter::ChromaOf(const std::string& format) {
  MagickScope scope;
  const MagickInfo* info = GetMagickInfo(format.c_str(), scope.exception());
  const char* coder = info && info->magick_module ? info->magick_module : "";
  if (std::strcmp(coder, "JPEG") == 0) return ChromaFormat::kAny;
  if (std::strcmp(coder, "WEBP") == 0) return ChromaFormat::kOnly420;
  return ChromaFormat::kNone;
}

void PictureWriter::Write(const VideoFrame& frame, int pixel_type, const std::string& path,
                          const Options& options) {
  const std::string format = FormatOf(path);
  const bool wide = pixel_type == CS_BGR64;
  // Straight from the frame's rows: PNG without a quality, JPEG.
  const bool png = format == "PNG" && options.quality < 0;
  const bool jpeg = format == "JPG" || format == "JPEG" || format == "JPE";
  if (!wide && (png || jpeg)) {
    bool alpha = options.alpha == Options::Alpha::kKeep;
    for (int y = 0; y < frame.GetHeight() && options.alpha == Options::Alpha::kAuto && !alpha; ++y)
      alpha = !Opaque<uint8_t>(TopDownRow(frame, y), static_cast<size_t>(frame.GetRowSize()));
    std::vector<uint8_t> encoded;
    try {
      encoded =
          png ? PngEncoder::Encode(frame, alpha)
              : JpegEncoder::Encode(frame, options.quality < 0 ? kJpegQuality : options.quality,
                                    Sampling(options.chroma));
    } catch (const std::runtime_error& e) {
      throw std::runtime_error("cannot write \"" + path + "\": " + e.what());
    }
    TempFile file(path);
    file.Write(encoded.data(), encoded.size());
    file.Commit();
    return;
  }

  const int width = frame.GetRowSize() / (wide ? 8 : 4);
  const int height = frame.GetHeight();
  std::vector<uint8_t> pixels(static_cast<size_t>(frame.GetRowSize()) * height);
  CopyTopDown(frame, pixels.data());
  bool alpha = options.alpha == Options::Alpha::kKeep;
  if (options.alpha == Options::Alpha::kAuto)
    alpha = wide ? !Opaque<uint16_t>(pixels.data(), pixels.size())
                 : !Opaque<uint8_t>(pixels.data(), pixels.size());

  MagickScope scope;
  ImageList image(ConstituteImage(static_cast<size_t>(width), static_cast<size_t>(height), "BGRA",
                                  wide ? ShortPixel : CharPixel, pixels.data(), scope.exception()));
  if (!image)
    throw std::runtime_error("cannot make a picture for \"" + path +
                             "\": " + Reason(scope.exception()));
  // Without this, formats that can hold more would be written with the
  // library's 16 bits; 16-bit samples go to 8 bits the library's way where
  // the format holds no more.
  image.get()->depth = wide && Holds16Bits(format) ? 16 : 8;
  // Without alpha the encoders write colour only (PNG as RGB): about half
  // the encode time, and smaller files.
  image.get()->matte = alpha ? MagickTrue : MagickFalse;
  ImageInfo* settings = scope.settings();
  std::snprintf(settings->magick, MaxTextExtent, "%s", format.c_str());
  std::snprintf(settings->filename, MaxTextExtent, "%s:", format.c_str());
  std::snprintf(image.get()->magick, MaxTextExtent, "%s", format.c_str());
  // The PNG encoder drops an alpha channel it finds unused; kept means kept.
  if (alpha && options.alpha == Options::Alpha::kKeep && format.compare(0, 3, "PNG") == 0)
    SetImageOption(settings, "png:color-type", "6");
  if (options.quality >= 0) {
    settings->quality = static_cast<size_t>(options.quality);
    image.get()->quality = static_cast<size_t>(options.quality);
  }
  // JPEG's chroma: the library would keep it whole from quality 90 on.
  if (ChromaOf(format) == ChromaFormat::kAny)
    CloneString(&settings->sampling_factor, SamplingFactor(options.chroma));

  // Encoded in memory, so that the library never interprets the path and
  // every write to the disk is checked here.
  size_t length = 0;
  std::unique_ptr<unsigned char, BlobFree> blob(
      ImageToBlob(settings, image.get(), &length, scope.exception()));
  if (!blob || length == 0 || scope.exception()->severity >= ErrorException)
    throw std::runtime_error("cannot write \"" + path + "\": " + Reason(scope.exception()));
  TempFile file(path);
  file.Write(blob.get(), length);
  file.Commit();
}

}  // namespace trel::cli
