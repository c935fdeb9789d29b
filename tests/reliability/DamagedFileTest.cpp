// Damaged files: where the library reports an error, the picture is not
// read, even where the library hands back an image (its pixels may be
// memory the decoder never wrote): the sources refuse it when the clip is
// made and give a black frame, said once, at frame time. Where it only
// warns, the picture is kept and the warning said once. Either way the
// same file gives the same bytes on every read.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/ScriptEnvironment.h"
#include "sources/AnimSource.h"
#include "sources/PicSource.h"
#include "sources/SeqSource.h"
#include "tests/reliability/Fixtures.h"
#include "tests/support/CapturedStderr.h"
#include "tests/support/FrameBytes.h"
#include "tests/support/Picture.h"
#include "tests/support/TempDir.h"

using namespace trel::host;

namespace {

struct DamagedCase {
  const char* name;
  const char* extension;
  Damage damage;
  bool error;          // the library reports an error, not a warning
  const char* reason;  // what the library gives as the reason; "" if none
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

const DamagedCase kCases[] = {
    {"tiff_strip_cut", "tif", Damage::kTiffStripCut, true, "Decoding error"},
    {"bmp_bad_palette_index", "bmp", Damage::kBmpBadIndex, true, "invalid colormap index"},
    {"bmp_rle_cut", "bmp", Damage::kBmpRleCut, true, "unexpected end-of-file"},
    {"jpeg_cut", "jpg", Damage::kJpegCut, false, "Premature end of JPEG file"},
    {"png_cut", "png", Damage::kPngCut, true, ""},
};

std::string FrameBytes(const VideoFrame& frame) { return RawBytes(FromFrame(frame)); }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

class Damaged : public ::testing::TestWithParam<DamagedCase> {
 protected:
  std::string Make(const std::string& stem) {
    const std::string file = dir_.file(stem + "." + GetParam().extension);
    WriteDamaged(file, GetParam().damage);
    return file;
  }
  TempDir dir_;
};

TEST_P(Damaged, PictureClipIsRefusedOrKeptWithOneWarning) {
  const DamagedCase& c = GetParam();
  const std::string file = Make("d");
  ScriptEnvironment env;
  CapturedStderr err(dir_.file("err"));
  if (c.error) {
    try {
      PClip clip = new PicSource(file.c_str(), CS_BGR32, &env);
      ADD_FAILURE() << "the clip was made";
    } catch (const AvisynthError& e) {
      const std::string start = "Couldn't open picture!! \"" + file + "\": ";
      EXPECT_EQ(std::string(e.msg).substr(0, start.size()), start);
      EXPECT_TRUE(Contains(e.msg, c.reason)) << e.msg;
    }
    return;
  }
  PClip clip = new PicSource(file.c_str(), CS_BGR32, &env);
  const std::string first = FrameBytes(*clip->GetFrame(0, &env));
  EXPECT_EQ(FrameBytes(*clip->GetFrame(0, &env)), first);
  EXPECT_TRUE(SamePixels(FromFrame(*clip->GetFrame(0, &env)), ReadWithLibrary(file)));
  const std::string text = err.Text();
  EXPECT_EQ(Lines(text), 1) << text;
  EXPECT_TRUE(Contains(text, "trelreadpic: \"" + file + "\" was read with a warning (" + c.reason))
      << text;
}

// In a sequence the damaged files are frames 1 and 2 between good ones:
// black and said once where the library reports an error, the library's
// picture and said once where it warns; two clips give the same bytes.
TEST_P(Damaged, SequenceFramesAreBlackOrThePictureAndAlwaysTheSame) {
  const DamagedCase& c = GetParam();
  const std::string ext = c.extension;
  WritePicture(dir_.file("f0." + ext), Pattern(48, 32, 1), false);
  Make("f1");
  Make("f2");
  WritePicture(dir_.file("f3." + ext), Pattern(48, 32, 4), false);
  const std::string pattern = dir_.file("f%d." + ext);
  CapturedStderr err(dir_.file("err"));
  std::vector<std::string> runs[2];
  for (std::vector<std::string>& run : runs) {
    ScriptEnvironment env;
    SeqSource::Options range;
    range.stop = 3;
    PClip clip = new SeqSource(pattern.c_str(), range, &env);
    for (int n = 0; n < 4; ++n) {
      PVideoFrame frame = clip->GetFrame(n, &env);
      run.push_back(FrameBytes(*frame));
      const std::string name = dir_.file("f" + std::to_string(n) + "." + ext);
      if (c.error && (n == 1 || n == 2)) {
        EXPECT_TRUE(AllBytesZero(*frame)) << "frame " << n;
      } else {
        EXPECT_TRUE(SamePixels(FromFrame(*frame), ReadWithLibrary(name))) << "frame " << n;
      }
    }
  }
  EXPECT_EQ(runs[0], runs[1]);
  const std::string text = err.Text();
  EXPECT_EQ(Lines(text), 2) << text;  // one line a clip
  const std::string said =
      "trelreadseq: frame 1: \"" + dir_.file("f1." + ext) +
      (c.error ? "\" could not be read (" : "\" was read with a warning (" + std::string(c.reason));
  EXPECT_TRUE(Contains(text, said)) << text;
}

INSTANTIATE_TEST_SUITE_P(Files, Damaged, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A TIFF whose middle page is damaged: the other pages are shown, the
// damaged one is black and said once; coalesced, the frames that need it
// are black too rather than composed without it.
TEST(DamagedPages, TheDamagedPageIsBlackAndSaidOnce) {
  TempDir dir;
  const std::string file = dir.file("pages.tif");
  WriteDamaged(file, Damage::kTiffStripCut, 3, 1);
  CapturedStderr err(dir.file("err"));
  ScriptEnvironment env;
  PClip plain = new AnimSource(file.c_str(), false, CS_BGR32, &env);
  PClip composed = new AnimSource(file.c_str(), true, CS_BGR32, &env);
  ASSERT_EQ(plain->GetVideoInfo().num_frames, 3);
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(SamePixels(FromFrame(*plain->GetFrame(0, &env)), ReadWithLibrary(file, 0)));
    EXPECT_TRUE(AllBytesZero(*plain->GetFrame(1, &env)));
    EXPECT_TRUE(SamePixels(FromFrame(*plain->GetFrame(2, &env)), ReadWithLibrary(file, 2)));
    EXPECT_TRUE(SamePixels(FromFrame(*composed->GetFrame(0, &env)), ReadWithLibrary(file, 0)));
    EXPECT_TRUE(AllBytesZero(*composed->GetFrame(1, &env)));
    EXPECT_TRUE(AllBytesZero(*composed->GetFrame(2, &env)));
  }
  const std::string text = err.Text();
  EXPECT_EQ(Lines(text), 2) << text;
  EXPECT_TRUE(Contains(text, "trelreadanim: frame 1: \"" + file + "\" could not be read ("))
      << text;
}

}  // namespace
