// Row transfers between library images and bottom-up frames. Expected pixels
// come from the library's own read of the same file, never from the bridge.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bridge/PixelTransfer.h"
#include "common/MagickScope.h"
#include "host/ScriptEnvironment.h"
#include "tests/support/FrameBytes.h"
#include "tests/support/Picture.h"
#include "tests/support/TempDir.h"

using namespace trel::host;

namespace {

constexpr uint8_t kPoison = 0xCD;

// Reads image 0 of the file in a scope of its own and stores it into a new
// frame of width x height. Frames start poisoned and padded past the row.
PVideoFrame CopyFile(ScriptEnvironment& env, const std::string& file, int width, int height) {
  PVideoFrame frame = NewFrame(env, width, height);
  MagickScope scope;
  const ImageList list = scope.Read(file.c_str());
  EXPECT_TRUE(list) << file;
  if (list) CopyImageToFrame(list.at(0), *frame, CS_BGR32, scope.exception());
  return frame;
}

TEST(CopyImageToFrame, BottomRowFirstInMemoryAndPaddingUntouched) {
  TempDir dir;
  const std::string file = dir.file("p.png");
  WritePicture(file, Pattern(13, 7, 1, /*with_alpha*/ true));
  const Picture want = ReadWithLibrary(file);

  ScriptEnvironment env({/*extra_pitch*/ 20, /*fill*/ kPoison});
  PVideoFrame frame = CopyFile(env, file, 13, 7);
  ASSERT_GT(frame->GetPitch(), frame->GetRowSize());

  const uint8_t* mem = frame->GetReadPtr();
  const size_t row = static_cast<size_t>(frame->GetRowSize());
  EXPECT_EQ(0, std::memcmp(mem, want.at(0, 6), row)) << "first memory row is the bottom row";
  EXPECT_EQ(0, std::memcmp(mem + 6 * frame->GetPitch(), want.at(0, 0), row))
      << "last memory row is the top row";
  EXPECT_TRUE(SamePixels(FromFrame(*frame), want));
  EXPECT_TRUE(PaddingIs(*frame, kPoison));
}

struct AlphaCase {
  const char* label;
  Picture picture;
  bool with_alpha;
  uint8_t want_a;
};

class CopyAlpha : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(CopyAlpha, AlphaIs255MinusOpacity) {
  const AlphaCase& c = GetParam();
  TempDir dir;
  const std::string file = dir.file("a.png");
  WritePicture(file, c.picture, c.with_alpha);
  const Picture want = ReadWithLibrary(file);

  ScriptEnvironment env({20, kPoison});
  const Picture got = FromFrame(*CopyFile(env, file, c.picture.width, c.picture.height));
  for (size_t i = 3; i < got.bgra.size(); i += 4) ASSERT_EQ(got.bgra[i], c.want_a) << i / 4;
  EXPECT_TRUE(SamePixels(got, want));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, CopyAlpha,
    ::testing::Values(AlphaCase{"opaque_with_alpha", Solid(9, 5, 10, 20, 30, 255), true, 255},
                      AlphaCase{"no_alpha_channel", Pattern(9, 5, 2), false, 255},
                      AlphaCase{"transparent", Solid(9, 5, 10, 20, 30, 0), true, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// Coders of formats without alpha may leave the opacity sample unset; the
// frame must not show it. Stray opacity is written here on purpose.
TEST(CopyAlpha, NoAlphaChannelIgnoresStrayOpacity) {
  TempDir dir;
  const std::string file = dir.file("n.png");
  WritePicture(file, Pattern(9, 5, 4), false);
  const Picture want = ReadWithLibrary(file);

  ScriptEnvironment env({20, kPoison});
  PVideoFrame frame = NewFrame(env, 9, 5);
  MagickScope scope;
  ImageList list = scope.Read(file.c_str());
  ASSERT_TRUE(list);
  Image* image = list.get();
  ASSERT_FALSE(image->matte);
  for (ssize_t y = 0; y < 5; ++y) {
    PixelPacket* p = GetAuthenticPixels(image, 0, y, 9, 1, scope.exception());
    ASSERT_NE(p, nullptr);
    for (int x = 0; x < 9; ++x) p[x].opacity = static_cast<Quantum>((x * 7 + y * 13) * 257);
    SyncAuthenticPixels(image, scope.exception());
  }
  CopyImageToFrame(image, *frame, CS_BGR32, scope.exception());
  EXPECT_TRUE(SamePixels(FromFrame(*frame), want));
}

struct SizeCase {
  const char* label;
  int image_w, image_h, frame_w, frame_h;
};

class CopySize : public ::testing::TestWithParam<SizeCase> {};

// A smaller image repeats its edges; a larger one gives its top-left part,
// also for an image with alpha.
TEST_P(CopySize, EdgeRule) {
  const SizeCase& c = GetParam();
  TempDir dir;
  const std::string file = dir.file("s.png");
  WritePicture(file, Pattern(c.image_w, c.image_h, 3, true));
  const Picture want = EdgeExtended(ReadWithLibrary(file), c.frame_w, c.frame_h);

  ScriptEnvironment env({20, kPoison});
  PVideoFrame frame = CopyFile(env, file, c.frame_w, c.frame_h);
  EXPECT_TRUE(SamePixels(FromFrame(*frame), want));
  EXPECT_TRUE(PaddingIs(*frame, kPoison));
}

INSTANTIATE_TEST_SUITE_P(Sizes, CopySize,
                         ::testing::Values(SizeCase{"smaller", 5, 3, 12, 9},
                                           SizeCase{"larger", 30, 20, 11, 6},
                                           SizeCase{"wider_and_shorter", 20, 4, 9, 10},
                                           SizeCase{"narrower_and_taller", 4, 20, 9, 10},
                                           SizeCase{"one_pixel", 1, 1, 6, 4}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ClearFrame, ZeroesEveryByteIncludingPadding) {
  ScriptEnvironment env({20, kPoison});
  PVideoFrame frame = NewFrame(env, 7, 5);
  ASSERT_GT(frame->GetPitch(), frame->GetRowSize());
  ClearFrame(*frame);
  EXPECT_TRUE(AllBytesZero(*frame));
}

// Frame -> new image -> frame, inside one scope.
class RoundTrip : public ::testing::Test {
 protected:
  RoundTrip() : env_({20, kPoison}), source_(Pattern(11, 6, 4, /*with_alpha*/ true)) {
    in_ = NewFrame(env_, source_.width, source_.height);
    StorePicture(source_, *in_);
    out_ = NewFrame(env_, source_.width, source_.height);
  }

  void Run(bool alpha_off) {
    MagickScope scope;
    ImageList image(AcquireImage(scope.settings()));
    ASSERT_TRUE(image);
    ImportFrame(*in_, CS_BGR32, image.get());
    ASSERT_EQ(image.get()->columns, static_cast<size_t>(source_.width));
    ASSERT_EQ(image.get()->rows, static_cast<size_t>(source_.height));
    if (alpha_off) SetImageAlphaChannel(image.get(), DeactivateAlphaChannel);
    CopyImageToFrame(image.get(), *out_, CS_BGR32, scope.exception());
  }

  ScriptEnvironment env_;
  Picture source_;
  PVideoFrame in_, out_;
};

TEST_F(RoundTrip, ExactWithAlpha) {
  Run(false);
  EXPECT_TRUE(SamePixels(FromFrame(*out_), source_));
  EXPECT_TRUE(PaddingIs(*out_, kPoison));
}

TEST_F(RoundTrip, AlphaSwitchedOffExportsOpaque) {
  Run(true);
  Picture want = source_;
  for (size_t i = 3; i < want.bgra.size(); i += 4) want.bgra[i] = 255;
  EXPECT_TRUE(SamePixels(FromFrame(*out_), want));
}

// A 16-bit PNG whose samples sit between 8-bit steps: the frame must hold the
// library's own 8-bit export, which rounds rather than dropping the low byte.
TEST(CopyImageToFrame, SixteenBitSamplesScaledAsLibraryExport) {
  TempDir dir;
  const std::string file = dir.file("deep.png");
  const int w = 16, h = 4;
  std::vector<uint16_t> samples;
  for (int i = 0; i < w * h; ++i)
    for (int c = 0; c < 4; ++c)
      samples.push_back(static_cast<uint16_t>((i * 4 + c) * 997 % 256 * 256 + 0xC0 + c * 16));
  {
    MagickScope scope;
    ImageList image(ConstituteImage(w, h, "BGRA", ShortPixel, samples.data(), scope.exception()));
    ASSERT_TRUE(image);
    image.get()->depth = 16;
    std::strcpy(image.get()->filename, file.c_str());
    ASSERT_TRUE(WriteImage(scope.settings(), image.get()));
  }
  const Picture want = ReadWithLibrary(file);
  // The fixture is only a test if dropping the low byte would differ.
  size_t differs = 0;
  for (size_t i = 0; i < want.bgra.size(); ++i) differs += want.bgra[i] != samples[i] >> 8;
  ASSERT_GT(differs, 0u);

  ScriptEnvironment env({20, kPoison});
  EXPECT_TRUE(SamePixels(FromFrame(*CopyFile(env, file, w, h)), want));
}

}  // namespace
