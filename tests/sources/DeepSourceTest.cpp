// RGB64 clips from the three sources: every frame against the library's own
// 16-bit export of the same file, and the refusal of other pixel types.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/ScriptEnvironment.h"
#include "host/ScriptError.h"
#include "label/LabelFont.h"
#include "tests/support/DeepPicture.h"
#include "tests/support/FrameBytes.h"
#include "tests/support/LibraryCall.h"
#include "tests/support/Picture.h"
#include "tests/support/RegisteredHost.h"
#include "tests/support/TempDir.h"

using namespace trel::host;

namespace {

// The plug-in's functions, in frames with padding.
struct Host : RegisteredHost {
  // Each row gets 24 bytes beyond its pixels, filled with 0xCD, so a source that writes past the
  // end of a row shows up in the PaddingIs check.
  Host() : RegisteredHost(ScriptEnvironment::FrameOptions{/*extra_pitch*/ 24, /*fill*/ 0xCD}) {}
};

// One row of the table that drives DeepFile: how to make a file and which function opens it.
struct FileCase {
  // Ends the test's name, so it must be unique in the table and hold just letters, digits and
  // underscores.
  const char* label;
  const char* file;
  // Writes the file into the folder.
  std::function<void(const std::string& path)> make;
  // trelreadanim rather than trelreadpic; with coalesce.
  bool anim = false;
  // Passed to the clip only when anim is set, but Expected reads it in either case, so leave it
  // false for trelreadpic rows.
  bool coalesce = false;
};

// The library's composed images where the clip composes, else its images.
DeepPicture Expected(const std::string& file, int index, bool coalesce) {
  if (!coalesce) return ReadDeepWithLibrary(file, index);
  // Composing needs the whole list, since an image may build on those before it, so the file is
  // read in full even for a single index. The composed list is a second one with its own owner;
  // GetImageFromList merely points into it.
  LibraryCall lib;
  const ImageList composed(CoalesceImages(lib.Read(file), lib.exception));
  return ExportDeep(GetImageFromList(composed.get(), index), lib.exception);
}

class DeepFile : public testing::TestWithParam<FileCase> {};

TEST_P(DeepFile, EveryFrameIsTheLibrarys16BitExport) {
  const FileCase& c = GetParam();
  TempDir dir;
  const std::string file = dir.file(c.file);
  c.make(file);
  // Declared after the folder and before the clip, so that on leaving the clip goes first, then
  // the host, then the folder with the file.
  Host host;
  PClip clip = c.anim ? host.Open("trelreadanim", {{"filename", host.env.SaveString(file)},
                                                   {"coalesce", c.coalesce},
                                                   {"pixel_type", "RGB64"}})
                      : host.Open("trelreadpic", {{"filename", host.env.SaveString(file)},
                                                  {"pixel_type", "RGB64"}});
  const VideoInfo& vi = clip->GetVideoInfo();
  EXPECT_EQ(vi.pixel_type, CS_BGR64);
  // The expected count comes from the library, not from the clip, so a clip that drops or adds
  // images fails before the frames are compared.
  const int frames = c.anim ? static_cast<int>(CountImages(file)) : 1;
  ASSERT_EQ(vi.num_frames, frames);
  for (int n = 0; n < frames; ++n) {
    const PVideoFrame frame = clip->GetFrame(n, &host.env);
    // Four samples of two bytes make 8 bytes a pixel: 88 for the files 11 pixels wide.
    EXPECT_EQ(frame->GetRowSize(), vi.width * 8);
    EXPECT_TRUE(PaddingIs(*frame, 0xCD));
    EXPECT_TRUE(SameSamples(DeepFromFrame(*frame), Expected(file, n, c.coalesce))) << "frame " << n;
  }
}

void Png8(const std::string& path) { WritePicture(path, Pattern(11, 7, 3, true)); }

const FileCase kFiles[] = {
    {"png16_grey", "g.png",
     [](const std::string& p) { WriteDeep(p, DeepPattern(11, 7, 1, false), false, true); }},
    {"png16_rgb", "c.png",
     [](const std::string& p) { WriteDeep("PNG48:" + p, DeepPattern(11, 7, 2, false), false); }},
    {"png16_rgba", "a.png",
     [](const std::string& p) { WriteDeep("PNG64:" + p, DeepPattern(11, 7, 3, true), true); }},
    {"tiff16_rgba", "a.tif",
     [](const std::string& p) { WriteDeep(p, DeepPattern(11, 7, 4, true), true); }},
    {"tiff16_pages", "pages.tif",
     [](const std::string& p) {
       LibraryCall lib;
       for (int i = 0; i < 3; ++i) {
         // Only the middle page has alpha, so the clip has to handle a change of alpha between
         // pages of one file.
         const DeepPicture d = DeepPattern(9, 5, 10 + i, i == 1);
         Image* image = ConstituteImage(9, 5, "BGRA", ShortPixel, d.bgra.data(), lib.exception);
         // Pixels given as "BGRA" make an image with alpha, which has to be switched off again for
         // pages 0 and 2.
         if (i != 1) SetImageAlphaChannel(image, DeactivateAlphaChannel);
         image->depth = 16;
         AppendImageToList(&lib.images.ref(), image);
       }
       // Puts the three pages into one file instead of one file each.
       lib.info->adjoin = MagickTrue;
       lib.Write(p);
     },
     true},
    {"png8", "e.png", Png8},
    {"gif_coalesced", "anim.gif",
     [](const std::string& p) {
       WriteImages(p, {Pattern(8, 6, 1), Solid(8, 6, 0, 0, 0, 0), Pattern(8, 6, 3, true)});
     },
     true, true},
};

INSTANTIATE_TEST_SUITE_P(Files, DeepFile, testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.label); });

// An 8-bit file is each sample x 257, exactly as the library holds it.
TEST(DeepFile, EightBitSamplesAreWidenedBy257) {
  TempDir dir;
  const std::string file = dir.file("e.png");
  Png8(file);
  Host host;
  PClip clip =
      host.Open("trelreadpic", {{"filename", host.env.SaveString(file)}, {"pixel_type", "RGB64"}});
  // The expected side starts from the 8-bit read, which ties the two depths together: 0 stays 0,
  // 128 becomes 32896 and 255 becomes 65535.
  EXPECT_TRUE(
      SameSamples(DeepFromFrame(*clip->GetFrame(0, &host.env)), Widened(ReadWithLibrary(file))));
}

// trelreadseq at 16 bits: a picture of another size resampled, a gap black
// with A = 0, and labels in the colours x 257 over halved 16-bit samples.
TEST(DeepSequence, ResampledBlackAndLabelledFrames) {
  // The canvas must hold the whole label, as with_label does not clip: "s1.png" is 6 x 8 = 48
  // columns, 3 to 50 of 60, and rows 2 to 12 of 16.
  constexpr int kW = 60, kH = 16, kX = 3, kY = 2;
  TempDir dir;
  const DeepPicture first = DeepPattern(kW, kH, 5, true);
  WriteDeep("PNG64:" + dir.file("s1.png"), first, true);
  // There is no s2.png, which makes frame 1 the gap; s3.png differs in size from the first
  // picture, which sets the clip's.
  WriteDeep(dir.file("s3.png"), DeepPattern(23, 9, 6, false), false);
  Host host;
  const auto open = [&](int textmode) {
    return host.Open("trelreadseq", {{"file", host.env.SaveString(dir.file("s%d.png"))},
                                     {"start", 1},
                                     {"stop", 3},
                                     {"textmode", textmode},
                                     {"posx", kX},
                                     {"posy", kY},
                                     {"pixel_type", "RGB64"}});
  };
  PClip plain = open(0);
  ASSERT_EQ(plain->GetVideoInfo().pixel_type, CS_BGR64);

  // Same size and a lossless format, so the generated samples themselves must come back, with no
  // library read in between.
  EXPECT_TRUE(SameSamples(DeepFromFrame(*plain->GetFrame(0, &host.env)), first));
  EXPECT_TRUE(AllBytesZero(*plain->GetFrame(1, &host.env)));
  {
    LibraryCall lib;
    // The resize runs on the library's own image and the export to 16 bits comes last; resizing
    // exported samples could round differently.
    const ImageList resized(
        ResizeImage(lib.Read(dir.file("s3.png")), kW, kH, LanczosFilter, 1.0, lib.exception));
    EXPECT_TRUE(SameSamples(DeepFromFrame(*plain->GetFrame(2, &host.env)),
                            ExportDeep(resized.get(), lib.exception)));
  }

  // The label box: 8 columns a character from column kX, rows kY to kY + 10;
  // font byte i is the box's row kY + 10 - i, bit b its column b.
  PClip labelled = open(1);
  // Takes the picture by value, so first and black stay unlabelled for their other uses.
  const auto with_label = [&](DeepPicture p, const std::string& text) {
    for (int row = 0; row < 11; ++row)
      for (int j = 0; j < static_cast<int>(text.size()) * 8; ++j) {
        // Unsigned, so that a byte above 127 cannot give a negative index into the font.
        const auto c = static_cast<unsigned char>(text[j / 8]);
        // For j = 9 this is the second character's bit 1, in column 3 + 9 = 12; font byte 0 lands
        // on the lowest row, 12.
        uint16_t* px = p.at(kX + j, kY + 10 - row);
        if (LabelFont[c * 11 + row] & (1u << (j % 8))) {
          // Blue, green and red only: alpha keeps the picture's value both here and in the halved
          // background.
          px[0] = 128 * 257, px[1] = 128 * 257, px[2] = 65535;
        } else {
          // Halving must happen at 16 bits: 65535 gives 32767, whereas halving 255 first and
          // widening the 127 would give 32639.
          px[0] >>= 1, px[1] >>= 1, px[2] >>= 1;
        }
      }
    return p;
  };
  EXPECT_TRUE(
      SameSamples(DeepFromFrame(*labelled->GetFrame(0, &host.env)), with_label(first, "s1.png")));
  // The gap is labelled with the name of the absent file. Halving leaves its zeros as they are, so
  // just the letters show, still with A = 0.
  const DeepPicture black{kW, kH, std::vector<uint16_t>(static_cast<size_t>(kW) * kH * 4)};
  EXPECT_TRUE(
      SameSamples(DeepFromFrame(*labelled->GetFrame(1, &host.env)), with_label(black, "s2.png")));
}

// Any other value is refused, naming the function; the names are taken in
// any case, and leaving it out keeps RGB32.
TEST(DeepPixelType, OtherValuesAreRefused) {
  TempDir dir;
  const std::string file = dir.file("p.png");
  // A readable picture, so that in the trelreadpic and trelreadanim cases the pixel type is the
  // only thing to refuse.
  WritePicture(file, Pattern(4, 3, 1));
  Host host;
  const char* name = host.env.SaveString(file);
  // Matches no file in the folder, yet the error expected below is the one about the pixel type,
  // so that must be reported ahead of any missing file.
  const char* pattern = host.env.SaveString(dir.file("p%d.png"));
  const struct {
    const char* function;
    std::vector<std::pair<std::string, AVSValue>> named;
    const char* error;
  } cases[] = {
      {"trelreadpic",
       {{"filename", name}, {"pixel_type", "YV12"}},
       "trelreadpic: pixel_type must be \"RGB32\" or \"RGB64\", got \"YV12\""},
      {"trelreadanim",
       {{"filename", name}, {"pixel_type", "RGB48"}},
       "trelreadanim: pixel_type must be \"RGB32\" or \"RGB64\", got \"RGB48\""},
      {"trelreadseq",
       {{"file", pattern}, {"pixel_type", ""}},
       "trelreadseq: pixel_type must be \"RGB32\" or \"RGB64\", got \"\""},
  };
  for (const auto& c : cases) {
    try {
      host.Open(c.function, c.named);
      // Does not end the test, so the remaining functions are still tried.
      ADD_FAILURE() << c.function << " took the pixel type";
    } catch (const ScriptError& e) {
      // The whole message is compared, including the value as the script spelled it, even when
      // empty.
      EXPECT_EQ(e.message(), c.error);
    }
  }
  EXPECT_EQ(host.Open("trelreadpic", {{"filename", name}})->GetVideoInfo().pixel_type, CS_BGR32);
  EXPECT_EQ(host.Open("trelreadpic", {{"filename", name}, {"pixel_type", "RGB32"}})
                ->GetVideoInfo()
                .pixel_type,
            CS_BGR32);
  EXPECT_EQ(host.Open("trelreadpic", {{"filename", name}, {"pixel_type", "rgb64"}})
                ->GetVideoInfo()
                .pixel_type,
            CS_BGR64);
}

}  // namespace
