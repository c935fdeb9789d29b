// trel with RGB64 clips: raw bgra64le, the description, 16-bit pictures
// where the format holds them (8-bit with one warning where not), and a
// 16-bit FFV1 file decoded back. Expected samples come from the library's
// own 16-bit export of the source files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/cli/FlatJson.h"
#include "tests/reliability/TrelRun.h"
#include "tests/support/DeepPicture.h"
#include "tests/support/LibraryCall.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kW = 20, kH = 12;

// Two 16-bit frames, the first with alpha, the second opaque; the script.
std::string DeepSequence(const TempDir& dir) {
  WriteDeep("PNG64:" + dir.file("s0.png"), DeepPattern(kW, kH, 1, true), true);
  WriteDeep("PNG48:" + dir.file("s1.png"), DeepPattern(kW, kH, 2, false), false);
  const std::string script = dir.file("deep.trel");
  std::ofstream(script) << "trelreadseq(\"" << dir.file("s%d.png")
                        << "\", 0, 1, fps=24, pixel_type=\"RGB64\")\n";
  return script;
}

bool HaveFfmpeg() { return RunShell("command -v ffmpeg", "").status == 0; }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(TrelDeep, RawIsBgra64leTopRowFirst) {
  TempDir dir;
  const std::string script = DeepSequence(dir);
  for (const char* jobs : {"1", "2"}) {
    const ChildResult r = RunTrel({"raw", "--jobs", jobs, script}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t frame = static_cast<size_t>(kW) * kH * 8;
    ASSERT_EQ(r.out.size(), 2 * frame);
    for (int n = 0; n < 2; ++n)
      EXPECT_TRUE(SameSamples(DeepFromRaw(r.out.substr(n * frame, frame), kW, kH),
                              ReadDeepWithLibrary(dir.file("s" + std::to_string(n) + ".png"))))
          << "frame " << n << ", --jobs " << jobs;
  }
}

TEST(TrelDeep, InfoNamesThePixelTypeAndGivesALineThatRuns) {
  TempDir dir;
  const std::string script = DeepSequence(dir);
  const ChildResult json = RunTrel({"info", "--json", script}, dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  const auto keys = ParseFlatJson(json.out);
  ASSERT_TRUE(keys) << json.out;
  EXPECT_EQ(keys->at("pixel_type"), "\"RGB64\"");

  const ChildResult info = RunTrel({"info", script}, dir.path());
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("pixel type:   RGB64\n"), std::string::npos) << info.out;
  // Each ffmpeg line (and ffplay's, where there is one) reads 16-bit input.
  EXPECT_EQ(Count(info.out, " bgra64le "), Count(info.out, "-f rawvideo")) << info.out;
  const size_t at = info.out.find(kTrel + " raw ");
  ASSERT_NE(at, std::string::npos) << info.out;
  const std::string line = info.out.substr(at, info.out.find('\n', at) - at);
  if (!HaveFfmpeg()) return;
  const ChildResult run = RunShell(line, dir.path());
  EXPECT_EQ(run.status, 0) << line << "\n" << run.err;
}

// The format holds 16 bits: the pictures hold the frames' samples exactly,
// with alpha where a pixel needs it (or as --alpha says).
TEST(TrelDeep, PicturesKeepSixteenBitsWhereTheFormatHoldsThem) {
  TempDir dir;
  const std::string script = DeepSequence(dir);
  for (const char* ext : {"png", "tif", "pam", "dpx", "miff"}) {
    SCOPED_TRACE(ext);
    const std::string pattern = dir.file(std::string("o%d.") + ext);
    const ChildResult r =
        RunTrel({"render", "-y", "--jobs", "2", "-o", pattern, script}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (int n = 0; n < 2; ++n) {
      const std::string out = dir.file("o" + std::to_string(n) + "." + ext);
      EXPECT_TRUE(SameSamples(ReadDeepWithLibrary(out),
                              ReadDeepWithLibrary(dir.file("s" + std::to_string(n) + ".png"))))
          << out;
      LibraryCall lib;
      EXPECT_EQ(lib.Read(out)->depth, 16u) << out;
    }
  }
  const std::string dropped = dir.file("d%d.png");
  ASSERT_EQ(RunTrel({"render", "--alpha", "drop", "-o", dropped, script}, dir.path()).status, 0);
  LibraryCall lib;
  const Image* image = lib.Read(dir.file("d0.png"));
  EXPECT_FALSE(image->matte);
  DeepPicture want = ReadDeepWithLibrary(dir.file("s0.png"));
  for (size_t i = 3; i < want.bgra.size(); i += 4) want.bgra[i] = 65535;
  EXPECT_TRUE(SameSamples(ExportDeep(image, lib.exception), want));
}

// Formats of 8 bits get the library's own 8-bit samples, and the run says
// so once, whatever the number of frames and workers.
TEST(TrelDeep, EightBitFormatsWarnOncePerRun) {
  TempDir dir;
  const std::string script = DeepSequence(dir);
  for (const char* jobs : {"1", "2"}) {
    const ChildResult r =
        RunTrel({"render", "-y", "--jobs", jobs, "-o", dir.file("o%d.bmp"), script}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "trel: BMP holds 8-bit samples only: the RGB64 frames are written as 8-bit "
              "pictures\n");
    for (int n = 0; n < 2; ++n) {
      LibraryCall lib;
      const Image* written = lib.Read(dir.file("o" + std::to_string(n) + ".bmp"));
      EXPECT_EQ(written->depth, 8u);
      // The 8-bit export of the 16-bit source.
      LibraryCall source;
      EXPECT_EQ(lib.Export(written).bgra,
                source.Export(source.Read(dir.file("s" + std::to_string(n) + ".png"))).bgra)
          << n;
    }
  }
  const ChildResult quiet =
      RunTrel({"render", "-y", "--no-warnings", "-o", dir.file("o%d.bmp"), script}, dir.path());
  EXPECT_EQ(quiet.err, "");
}

TEST(TrelDeep, SixteenBitFfv1DecodesToTheRawSamples) {
  if (!HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg is not installed; scripts/install-deps.sh test installs it";
  TempDir dir;
  const std::string script = DeepSequence(dir);
  const ChildResult raw = RunTrel({"raw", script}, dir.path());
  ASSERT_EQ(raw.status, 0) << raw.err;
  const std::string out = dir.file("v.mkv");
  const ChildResult r = RunTrel(
      {"render", "--ffmpeg", "-c:v ffv1 -pix_fmt gbrap16le", "-o", out, script}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const ChildResult decoded =
      RunShell("ffmpeg -v error -i v.mkv -f rawvideo -pix_fmt bgra64le -", dir.path());
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  ASSERT_EQ(decoded.out.size(), raw.out.size());
  const size_t frame = static_cast<size_t>(kW) * kH * 8;
  for (int n = 0; n < 2; ++n)
    EXPECT_TRUE(SameSamples(DeepFromRaw(decoded.out.substr(n * frame, frame), kW, kH),
                            DeepFromRaw(raw.out.substr(n * frame, frame), kW, kH)))
        << "frame " << n;
}

}  // namespace
