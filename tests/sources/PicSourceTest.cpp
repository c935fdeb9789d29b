// trelreadpic and trelreadanim on good files: description, image choice per
// frame, and pixels equal to the library's own read of the same file.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "host/ScriptEnvironment.h"
#include "host/ScriptError.h"
#include "sources/AnimSource.h"
#include "sources/PicSource.h"
#include "tests/support/FrameBytes.h"
#include "tests/support/Picture.h"
#include "tests/support/TempDir.h"

using namespace trel::host;

namespace {

constexpr uint8_t kPoison = 0xCD;

// Gives frames whose rows are longer than their pixels and whose bytes start as kPoison, so the
// PaddingIs checks below can see a write past a row's end.
ScriptEnvironment::FrameOptions Padded() { return {/*extra_pitch*/ 20, /*fill*/ kPoison}; }

// Calls a handler the way the host does: one argument, possibly undefined.
PClip CallHandler(IScriptEnvironment::ApplyFunc handler, AVSValue filename,
                  ScriptEnvironment& env) {
  // A handler takes its arguments as one array value, so even a single name is wrapped in an
  // array.
  const AVSValue args[1] = {filename};
  return handler(AVSValue(args, 1), nullptr, &env).AsClip();
}

// Without an exception this returns a text that matches no expected message, so the caller's
// comparison fails and shows what happened. The message is copied into the returned string before
// env is destroyed.
std::string ErrorOf(IScriptEnvironment::ApplyFunc handler, AVSValue filename) {
  ScriptEnvironment env;
  try {
    CallHandler(handler, filename, env);
  } catch (const AvisynthError& e) {
    return e.msg;
  }
  return "(no error)";
}

// Each image gets its own seed, 10 + i. With equal images a source that picked the wrong one would
// still pass.
std::vector<Picture> Patterns(int count, int width, int height) {
  std::vector<Picture> v;
  for (int i = 0; i < count; ++i) v.push_back(Pattern(width, height, 10 + i, true));
  return v;
}

// An undefined name selects the library's built-in picture, so this test needs no file. It also
// fixes what a still clip reports: one frame, 10 frames per second, no sound, and frames that are
// not split into fields.
TEST(PicSource, DefaultIsTheLibrarySampleAsOneFrameClip) {
  ScriptEnvironment env(Padded());
  PClip clip = CallHandler(CreatePicSource, AVSValue(), env);
  ASSERT_TRUE(clip);
  const VideoInfo& vi = clip->GetVideoInfo();
  EXPECT_EQ(vi.width, 70);
  EXPECT_EQ(vi.height, 46);
  EXPECT_EQ(vi.fps_numerator, 10u);
  EXPECT_EQ(vi.fps_denominator, 1u);
  EXPECT_EQ(vi.num_frames, 1);
  EXPECT_EQ(vi.pixel_type, CS_BGR32);
  EXPECT_EQ(vi.audio_samples_per_second, 0);
  EXPECT_EQ(vi.num_audio_samples, 0);
  EXPECT_EQ(vi.nchannels, 0);
  EXPECT_EQ(vi.image_type & IT_FIELDBASED, 0);
  EXPECT_FALSE(clip->GetParity(0));
  // Frame 1 lies past the end of the one-frame clip, and asking for its parity still has to give
  // false.
  EXPECT_FALSE(clip->GetParity(1));

  PVideoFrame frame = clip->GetFrame(0, &env);
  EXPECT_TRUE(SamePixels(FromFrame(*frame), ReadWithLibrary("magick:rose")));
  EXPECT_TRUE(PaddingIs(*frame, kPoison));
}

// The same five-image file goes through both handlers. The frame counts of 1 and 5 show that the
// name arrived, since the default picture would give 1 for both.
TEST(Handlers, NameArgumentReachesTheClip) {
  TempDir dir;
  const std::string file = dir.file("five.tif");
  WriteImages(file, Patterns(5, 9, 7));
  ScriptEnvironment env;
  const AVSValue name = env.SaveString(file);
  EXPECT_EQ(CallHandler(CreatePicSource, name, env)->GetVideoInfo().num_frames, 1);
  EXPECT_EQ(CallHandler(CreateAnimSource, name, env)->GetVideoInfo().num_frames, 5);
  // The second handler falls back to the same default picture when its name is undefined.
  PClip rose = CallHandler(CreateAnimSource, AVSValue(), env);
  EXPECT_EQ(rose->GetVideoInfo().width, 70);
  EXPECT_EQ(rose->GetVideoInfo().height, 46);
  EXPECT_EQ(rose->GetVideoInfo().num_frames, 1);
}

TEST(Handlers, ExplicitEmptyNameIsNotReplacedByTheDefault) {
  // The library's sample would open; the empty name names no file.
  const std::string start = "Couldn't open picture!! \"\": ";
  // An empty string is a defined value, which sets it apart from the AVSValue() of the tests
  // above. The error quotes the name as "".
  EXPECT_EQ(ErrorOf(CreatePicSource, "").substr(0, start.size()), start);
  EXPECT_EQ(ErrorOf(CreateAnimSource, "").substr(0, start.size()), start);
}

TEST(PicSource, MultiImageFileShowsImageZeroAsOneFrame) {
  TempDir dir;
  const std::string file = dir.file("three.tif");
  WriteImages(file, Patterns(3, 10, 6));
  const Picture first = ReadWithLibrary(file, 0);

  ScriptEnvironment env(Padded());
  PClip clip = new PicSource(file.c_str(), CS_BGR32, &env);
  EXPECT_EQ(clip->GetVideoInfo().num_frames, 1);
  // Frame numbers outside the clip still show image 0 here. AnimSource differs: it counts negative
  // numbers back from the end and clears what lies outside.
  for (int n : {0, 2, -1}) {
    PVideoFrame frame = clip->GetFrame(n, &env);
    EXPECT_TRUE(SamePixels(FromFrame(*frame), first)) << "frame " << n;
    EXPECT_TRUE(PaddingIs(*frame, kPoison)) << "frame " << n;
  }
}

// The parameter is the file's extension, which chooses the format to write and also names the
// test.
class AnimFrames : public ::testing::TestWithParam<const char*> {};

// Frame n shows image n, negative n counts back, anything outside is cleared.
TEST_P(AnimFrames, FrameNumberPicksImage) {
  TempDir dir;
  const std::string file = dir.file(std::string("five.") + GetParam());
  WriteImages(file, Patterns(5, 12, 8));
  // Makes sure the format kept all five images apart before they are read by index below.
  ASSERT_EQ(CountImages(file), 5u);
  // The expected images are read back from the file because a format need not keep what was
  // written: GIF, for one, has no partly transparent pixels.
  std::vector<Picture> images;
  for (int i = 0; i < 5; ++i) images.push_back(ReadWithLibrary(file, i));

  ScriptEnvironment env(Padded());
  PClip clip = new AnimSource(file.c_str(), false, CS_BGR32, &env);
  EXPECT_EQ(clip->GetVideoInfo().num_frames, 5);
  EXPECT_EQ(clip->GetVideoInfo().width, 12);
  EXPECT_EQ(clip->GetVideoInfo().height, 8);

  struct Case {
    int frame;
    int image;  // -1: cleared
  };
  // With five images, frame -1 is 5 - 1 = image 4 and frame -5 is image 0. Frame -6 would be image
  // -1, so it is cleared and does not wrap round again. INT_MAX and INT_MIN catch arithmetic that
  // overflows, such as negating the number.
  for (const Case c : {Case{0, 0}, Case{3, 3}, Case{4, 4}, Case{-1, 4}, Case{-5, 0}, Case{5, -1},
                       Case{6, -1}, Case{-6, -1}, Case{INT_MAX, -1}, Case{INT_MIN, -1}}) {
    PVideoFrame frame = clip->GetFrame(c.frame, &env);
    if (c.image < 0) {
      EXPECT_TRUE(AllBytesZero(*frame)) << "frame " << c.frame;
    } else {
      EXPECT_TRUE(SamePixels(FromFrame(*frame), images[c.image])) << "frame " << c.frame;
      EXPECT_TRUE(PaddingIs(*frame, kPoison)) << "frame " << c.frame;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, AnimFrames, ::testing::Values("gif", "tif"),
                         [](const auto& info) { return std::string(info.param); });

// Pages of other sizes are shown at the first page's size by the edge rule.
TEST(AnimSource, OtherSizedImagesFollowTheEdgeRule) {
  TempDir dir;
  const std::string file = dir.file("sizes.tif");
  // Against the first page's 20 x 16, the others are smaller both ways, larger both ways, wider
  // but lower, and narrower but taller. So extending and cutting are tried alone and together in
  // one frame.
  WriteImages(file, {Pattern(20, 16, 1, true), Pattern(12, 10, 2, true), Pattern(30, 24, 3, true),
                     Pattern(26, 7, 4, true), Pattern(8, 22, 5, true)});
  std::vector<Picture> want;
  for (int i = 0; i < 5; ++i) want.push_back(EdgeExtended(ReadWithLibrary(file, i), 20, 16));

  ScriptEnvironment env(Padded());
  PClip clip = new AnimSource(file.c_str(), false, CS_BGR32, &env);
  ASSERT_EQ(clip->GetVideoInfo().num_frames, 5);
  for (int n = 0; n < 5; ++n) {
    // The buffer must be filled to 20 x 16 even from a smaller page, since unwritten pixels would
    // still hold kPoison.
    PVideoFrame frame = clip->GetFrame(n, &env);
    EXPECT_TRUE(SamePixels(FromFrame(*frame), want[n])) << "frame " << n;
    EXPECT_TRUE(PaddingIs(*frame, kPoison)) << "frame " << n;
  }
}

}  // namespace
