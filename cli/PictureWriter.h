// Writes RGB32 and RGB64 frames as picture files through the image library,
// in the format the file name's extension names: RGB64 frames with 16-bit
// samples where the format holds them, with 8-bit ones elsewhere. By
// default a picture has an alpha channel only when some pixel is not
// opaque. A file appears under its name only once it is complete. 8-bit
// PNG without a quality given goes through libpng (PngEncoder), 8-bit JPEG
// through libjpeg (JpegEncoder).
#pragma once

#include <string>

#include "plugin/avisynth.h"

namespace trel::cli {

class PictureWriter {
 public:
  // The library's name for the format of path ("PNG"); raises UsageError
  // when the extension is missing or names nothing the library can write.
  static std::string FormatOf(const std::string& path);
  // Whether the library writes that format (as FormatOf names it) with
  // 16-bit samples.
  static bool Holds16Bits(const std::string& format);

  struct Options {
    enum class Alpha { kAuto, kDrop, kKeep };
    Alpha alpha = Alpha::kAuto;
    int quality = -1;  // the library's quality for the format; -1: its default
    // JPEG's chroma sampling; WebP's lossy pictures are 4:2:0 whatever it is.
    enum class Chroma { k420, k422, k444 };
    Chroma chroma = Chroma::k420;
  };

  // Whether the format keeps chroma apart (JPEG), or only at 4:2:0 (WebP).
  enum class ChromaFormat { kNone, kAny, kOnly420 };
  static ChromaFormat ChromaOf(const std::string& format);

  // Raises std::runtime_error if the picture cannot be made or written;
  // nothing is left behind then.
  // pixel_type is the clip's: CS_BGR32 or CS_BGR64.
  static void Write(const VideoFrame& frame, int pixel_type, const std::string& path,
                    const Options& options);
};

}  // namespace trel::cli
