// trelreadanim against the library itself on generated multi-image files of
// every kind it reads image by image: TIFF pages, GIF disposals, multi-image
// MIFF with offsets (also negative and off the canvas) and disposals. Frames
// must equal the library's whole-file read (edge-extended to the clip) and,
// with coalesce, its CoalesceImages of that read, byte for byte, in any
// order of requests.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "host/ScriptEnvironment.h"
#include "sources/AnimSource.h"
#include "tests/support/Animation.h"
#include "tests/support/CapturedStderr.h"
#include "tests/support/FrameBytes.h"
#include "tests/support/Picture.h"
#include "tests/support/TempDir.h"

using namespace trel::host;

namespace {

constexpr uint8_t kPoison = 0xCD;

struct MultiFile {
  std::string name;  // also the extension
  int width, height;
  std::vector<AnimFrame> frames;
};

std::ostream& operator<<(std::ostream& os, const MultiFile& f) { return os << f.name; }

AnimFrame At(Picture p, int x, int y, DisposeType dispose, bool alpha) {
  return {std::move(p), x, y, dispose, alpha};
}

// Images on a 20 x 14 canvas that exercise every disposal, alpha over
// opaque and over transparent, and offsets that reach past the canvas.
std::vector<AnimFrame> Layered(bool negative) {
  return {At(Pattern(12, 9, 1, true), 3, 2, PreviousDispose, true),
          At(Pattern(20, 14, 2), 0, 0, BackgroundDispose, false),
          At(Pattern(7, 6, 3, true), negative ? -3 : 15, negative ? -2 : 10, NoneDispose, true),
          At(Pattern(5, 5, 4), 9, 4, PreviousDispose, false),
          At(Pattern(6, 3, 5, true), 2, 10, BackgroundDispose, true),
          At(Pattern(4, 4, 6), 30, 30, NoneDispose, false),
          At(Pattern(8, 8, 7, true), 11, 5, PreviousDispose, true),
          At(Pattern(3, 2, 8), 0, 12, UndefinedDispose, false)};
}

std::vector<AnimFrame> Pages(std::vector<Picture> pictures, bool alpha) {
  std::vector<AnimFrame> frames;
  for (Picture& p : pictures) frames.push_back(At(std::move(p), 0, 0, UndefinedDispose, alpha));
  return frames;
}

const std::vector<MultiFile>& Files() {
  static const std::vector<MultiFile> files = {
      {"pages_same_size.tif", 0, 0,
       Pages({Pattern(12, 8, 1), Pattern(12, 8, 2), Pattern(12, 8, 3), Pattern(12, 8, 4)}, false)},
      {"pages_sizes_alpha.tif", 0, 0,
       Pages({Pattern(10, 9, 1, true), Pattern(14, 6, 2, true), Pattern(6, 12, 3, true),
              Pattern(10, 9, 4, true)},
             true)},
      {"layered.miff", 20, 14, Layered(true)},
      {"layered_no_canvas.miff", 0, 0, Layered(true)},
      {"layered.gif", 20, 14, Layered(false)},
      // Its coder numbers every image 0, so the clip reads it whole.
      {"layers.psd", 0, 0,
       Pages({Pattern(10, 8, 1, true), Pattern(10, 8, 2, true), Pattern(10, 8, 3, true)}, true)},
      {"pages.ppm", 0, 0, Pages({Pattern(8, 6, 1), Pattern(8, 6, 2), Pattern(5, 9, 3)}, false)},
      {"pages_same_size.miff", 0, 0,
       Pages({Pattern(9, 7, 1, true), Pattern(9, 7, 2, true), Pattern(9, 7, 3, true)}, true)},
  };
  return files;
}

class AnimDifferential : public ::testing::TestWithParam<MultiFile> {
 protected:
  void SetUp() override {
    file_ = dir_.file(GetParam().name);
    WriteAnimation(file_, GetParam().width, GetParam().height, GetParam().frames);
  }
  TempDir dir_;
  std::string file_;
};

TEST_P(AnimDifferential, FramesEqualTheWholeRead) {
  const std::vector<Picture> images = LibraryImages(file_, false);
  ASSERT_EQ(images.size(), GetParam().frames.size());
  ScriptEnvironment env({20, kPoison});
  PClip clip = new AnimSource(file_.c_str(), false, CS_BGR32, &env);
  const VideoInfo& vi = clip->GetVideoInfo();
  const int count = static_cast<int>(images.size());
  ASSERT_EQ(vi.num_frames, count);
  ExpectFrames(*clip, &env, images, FrameOrder(count), kPoison);
}

TEST_P(AnimDifferential, CoalescedFramesEqualCoalesceImages) {
  const std::vector<Picture> composed = LibraryImages(file_, true);
  ASSERT_EQ(composed.size(), GetParam().frames.size());
  ScriptEnvironment env({20, kPoison});
  PClip clip = new AnimSource(file_.c_str(), true, CS_BGR32, &env);
  const VideoInfo& vi = clip->GetVideoInfo();
  const int count = static_cast<int>(composed.size());
  ASSERT_EQ(vi.num_frames, count);
  EXPECT_EQ(vi.width, composed[0].width);
  EXPECT_EQ(vi.height, composed[0].height);
  ExpectFrames(*clip, &env, composed, FrameOrder(count), kPoison);
}

INSTANTIATE_TEST_SUITE_P(Files, AnimDifferential, ::testing::ValuesIn(Files()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

// Images smaller than their canvas or off its origin are said once, when
// the clip is made without coalesce; whole images and coalesced clips say
// nothing.
TEST(AnimPartial, PartialImagesAreSaidOncePerClip) {
  TempDir dir;
  struct Case {
    const char* name;
    int width, height;
    std::vector<AnimFrame> frames;
    bool partial;
  };
  const Case cases[] = {
      {"offsets.gif",
       12,
       8,
       {At(Pattern(12, 8, 1), 0, 0, NoneDispose, false),
        At(Pattern(5, 4, 2), 3, 2, NoneDispose, false)},
       true},
      {"whole.gif",
       12,
       8,
       {At(Pattern(12, 8, 1), 0, 0, NoneDispose, false),
        At(Pattern(12, 8, 2), 0, 0, NoneDispose, false)},
       false},
      {"offsets.miff", 0, 0, Layered(true), true},
      {"pages.tif", 0, 0, Pages({Pattern(9, 7, 1), Pattern(9, 7, 2)}, false), false},
  };
  for (const Case& c : cases) {
    const std::string file = dir.file(c.name);
    WriteAnimation(file, c.width, c.height, c.frames);
    for (const bool coalesce : {false, true}) {
      CapturedStderr err(dir.file("err"));
      {
        ScriptEnvironment env;
        PClip clip = new AnimSource(file.c_str(), coalesce, CS_BGR32, &env);
        clip->GetFrame(0, &env);
        clip->GetFrame(1, &env);
      }
      const std::string said = c.partial && !coalesce
                                   ? "trelreadanim: \"" + file +
                                         "\" holds partial images; coalesce=true composes them "
                                         "into whole frames\n"
                                   : "";
      EXPECT_EQ(err.Text(), said) << c.name << (coalesce ? ", coalesced" : "");
    }
  }
}

// A file read image by image from where its images begin (MIFF and the
// PNM family are read from the start) and then replaced is shown as it now
// is, also when the new file holds its images at other places.
TEST(AnimSlices, AReplacedFileIsShownAsItNowIs) {
  TempDir dir;
  for (const char* ext : {"miff", "ppm"}) {
    const std::string file = dir.file(std::string("a.") + ext);
    WriteImages(file, {Pattern(9, 7, 1), Pattern(9, 7, 2), Pattern(9, 7, 3)}, false);
    ScriptEnvironment env;
    PClip clip = new AnimSource(file.c_str(), false, CS_BGR32, &env);
    PClip composed = new AnimSource(file.c_str(), true, CS_BGR32, &env);
    ASSERT_EQ(clip->GetVideoInfo().num_frames, 3) << ext;
    for (int n : {2, 0, 1})
      EXPECT_TRUE(SamePixels(FromFrame(*clip->GetFrame(n, &env)), ReadWithLibrary(file, n)))
          << ext << " frame " << n;
    composed->GetFrame(1, &env);
    const std::string other = dir.file(std::string("b.") + ext);
    WriteImages(other, {Pattern(9, 7, 4), Pattern(12, 3, 5), Pattern(9, 7, 6), Pattern(4, 4, 7)},
                false);
    ASSERT_EQ(std::rename(other.c_str(), file.c_str()), 0);
    const std::vector<Picture> now = LibraryImages(file, false);
    const std::vector<Picture> now_composed = LibraryImages(file, true);
    for (int n : {2, 0, 1}) {
      EXPECT_TRUE(SamePixels(FromFrame(*clip->GetFrame(n, &env)), EdgeExtended(now[n], 9, 7)))
          << ext << " frame " << n << " after the change";
      EXPECT_TRUE(SamePixels(FromFrame(*composed->GetFrame(n, &env)), now_composed[n]))
          << ext << " coalesced frame " << n << " after the change";
    }
  }
}

}  // namespace
