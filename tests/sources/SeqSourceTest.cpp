/*
 * Opens clips with trelreadseq over small pictures written into a temporary folder and compares
 * the returned frames with what the image library reads from the same files. A file's number is
 * start plus the frame number, a missing file gives a black frame, and the first file found fixes
 * the clip's size. LabelledBlack and Labelled build the expected frames for labels, and two tables
 * drive the label texts and the error messages. Pictures must be written before the clip is
 * opened, because opening already searches the range for one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "host/ScriptEnvironment.h"
#include "host/ScriptError.h"
#include "label/DrawLabel.h"
#include "tests/support/FrameBytes.h"
#include "tests/support/Picture.h"
#include "tests/support/RegisteredHost.h"
#include "tests/support/TempDir.h"

using namespace trel::host;

namespace {

// trelreadseq as the plug-in registers it.
struct Host : RegisteredHost {
  using RegisteredHost::RegisteredHost;
  PClip Open(const std::vector<std::pair<std::string, AVSValue>>& named) {
    return RegisteredHost::Open("trelreadseq", named);
  }
};

// Runs snprintf twice: the first call, with no buffer, returns the length, and the second fills a
// buffer one byte longer for the terminator. The name can therefore be long, as the 355-character
// one below. The format may hold one conversion at most, and it must take an int.
std::string Name(const char* format, int i) {
  std::vector<char> buf(static_cast<size_t>(std::snprintf(nullptr, 0, format, i)) + 1);
  std::snprintf(buf.data(), buf.size(), format, i);
  return buf.data();
}

// A black frame of the clip's description with the label drawn on it.
Picture LabelledBlack(ScriptEnvironment& env, const VideoInfo& vi, int x, int y, const char* text) {
  PVideoFrame frame = env.NewVideoFrame(vi, 16);
  // Clears whole rows including padding, since a new frame may hold the host's fill byte and not
  // zeros.
  std::memset(frame->GetWritePtr(), 0, static_cast<size_t>(frame->GetPitch()) * vi.height);
  // The expectation is drawn by DrawLabel itself, so comparing with it pins down the text and the
  // position, not the shape of the letters.
  DrawLabel(vi, *frame, frame->GetWritePtr(), x, y, text);
  return FromFrame(*frame);
}

// The picture of a file with the label drawn on it.
Picture Labelled(ScriptEnvironment& env, const VideoInfo& vi, const Picture& picture, int x, int y,
                 const char* text) {
  PVideoFrame frame = env.NewVideoFrame(vi, 16);
  // Picture and frame rows run in opposite directions: with a height of 14, picture row 0 lands in
  // frame row 13. The picture must have the clip's size, because the loop takes its bounds from vi
  // alone.
  for (int row = 0; row < vi.height; ++row)
    std::memcpy(
        frame->GetWritePtr() + static_cast<ptrdiff_t>(vi.height - 1 - row) * frame->GetPitch(),
        picture.at(0, row), static_cast<size_t>(vi.width) * 4);
  DrawLabel(vi, *frame, frame->GetWritePtr(), x, y, text);
  return FromFrame(*frame);
}

// Runs a test inside a folder, so names without a directory resolve there.
class InFolder {
 public:
  // The old folder must be read before chdir replaces it. A fatal ASSERT cannot be used in a
  // constructor, so a failure is recorded and the test goes on.
  explicit InFolder(const std::string& dir) {
    if (!getcwd(saved_, sizeof saved_) || chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir";
  }
  // Declare this object after the TempDir, so that it is destroyed first and the process has left
  // the folder before the TempDir goes.
  ~InFolder() {
    if (chdir(saved_) != 0) ADD_FAILURE() << "chdir back";
  }

 private:
  char saved_[4096];
};

TEST(SeqSource, EachFrameShowsItsNumberedFile) {
  TempDir dir;
  for (int i = 1; i <= 3; ++i)
    WritePicture(dir.file(Name("f%03d.bmp", i)), Pattern(13, 9, i), false);
  // Padded rows with a visible fill expose code that takes the row size for the pitch or leaves
  // bytes unwritten.
  Host host({/*extra_pitch*/ 20, /*fill*/ 0xCD});
  PClip clip = host.Open({{"file", host.env.SaveString(dir.file("f%03d.bmp"))},
                          {"start", 1},
                          {"stop", 3},
                          {"fps", 24}});
  const VideoInfo& vi = clip->GetVideoInfo();
  EXPECT_EQ(vi.width, 13);
  EXPECT_EQ(vi.height, 9);
  EXPECT_EQ(vi.num_frames, 3);
  EXPECT_EQ(vi.fps_numerator, 24u);
  EXPECT_EQ(vi.fps_denominator, 1u);
  EXPECT_EQ(vi.pixel_type, CS_BGR32);
  EXPECT_EQ(vi.audio_samples_per_second, 0);
  EXPECT_FALSE(clip->GetParity(0));
  for (int n = 0; n < 3; ++n) {
    const std::string file = dir.file(Name("f%03d.bmp", n + 1));
    PVideoFrame frame = clip->GetFrame(n, &host.env);
    // Makes sure the padding is really there. If the pitch were just the 52 bytes of 13 pixels,
    // the comparison below could not tell the two apart.
    EXPECT_GT(frame->GetPitch(), frame->GetRowSize());
    EXPECT_TRUE(SamePixels(FromFrame(*frame), ReadWithLibrary(file))) << file;
  }
}

TEST(SeqSource, MissingFilesAreBlackAndTheFirstFoundFixesTheSize) {
  TempDir dir;
  const std::string five = dir.file("f005.png");
  WritePicture(five, Pattern(50, 16, 5, true));
  Host host({/*extra_pitch*/ 8, /*fill*/ 0xCD});
  const char* pattern = host.env.SaveString(dir.file("f%03d.png"));
  // start is left out and counts as 0, so stop 9 gives 10 frames and frame 5 asks for f005.png.
  // Opening has to pass over five missing names before it learns the size.
  PClip plain = host.Open({{"file", pattern}, {"stop", 9}});
  const VideoInfo& vi = plain->GetVideoInfo();
  EXPECT_EQ(vi.width, 50);
  EXPECT_EQ(vi.height, 16);
  EXPECT_EQ(vi.num_frames, 10);
  for (int n = 0; n < 5; ++n)
    EXPECT_TRUE(AllBytesZero(*plain->GetFrame(n, &host.env))) << "frame " + std::to_string(n);
  EXPECT_TRUE(SamePixels(FromFrame(*plain->GetFrame(5, &host.env)), ReadWithLibrary(five)))
      << "frame 5";
  // A gap after a found file must be black again and not repeat frame 5.
  EXPECT_TRUE(AllBytesZero(*plain->GetFrame(6, &host.env))) << "frame 6";

  PClip labelled =
      host.Open({{"file", pattern}, {"stop", 9}, {"textmode", 1}, {"posx", 2}, {"posy", -1}});
  // A missing file still gets its label: frame 0 is black with f000.png drawn on it, the name
  // without its folder.
  for (int n = 0; n < 5; ++n) {
    const std::string text = Name("f%03d.png", n);
    EXPECT_TRUE(SamePixels(FromFrame(*labelled->GetFrame(n, &host.env)),
                           LabelledBlack(host.env, vi, 2, -1, text.c_str())))
        << text;
  }
  EXPECT_TRUE(SamePixels(FromFrame(*labelled->GetFrame(5, &host.env)),
                         Labelled(host.env, vi, ReadWithLibrary(five), 2, -1, "f005.png")))
      << "labelled frame 5";
}

TEST(SeqSource, OddSizedFileIsResampledToTheClipSize) {
  TempDir dir;
  WritePicture(dir.file("f0.png"), Pattern(16, 12, 1, true));
  // Smaller both ways, larger both ways, and equal in width but lower. f0.png is first in the
  // range, so its 16 x 12 is the size the others are fitted to.
  for (const auto& [name, w, h] : std::vector<std::tuple<const char*, int, int>>{
           {"f1.png", 9, 7}, {"f2.png", 40, 30}, {"f3.png", 16, 5}}) {
    WritePicture(dir.file(name), Pattern(w, h, w, true));
  }
  Host host({/*extra_pitch*/ 4, /*fill*/ 0xCD});
  PClip clip = host.Open({{"file", host.env.SaveString(dir.file("f%d.png"))}, {"stop", 3}});
  ASSERT_EQ(clip->GetVideoInfo().width, 16);
  ASSERT_EQ(clip->GetVideoInfo().height, 12);
  for (int n = 1; n <= 3; ++n) {
    const std::string file = dir.file(Name("f%d.png", n));
    EXPECT_TRUE(
        SamePixels(FromFrame(*clip->GetFrame(n, &host.env)), ResizedWithLibrary(file, 16, 12)))
        << file;
  }
}

TEST(SeqSource, DefaultsGive1501FramesAt25Fps) {
  TempDir dir;
  WritePicture(dir.file("f1234.png"), Pattern(8, 6, 3));
  Host host;
  // By default start is 0 and stop 1500, which gives 1500 - 0 + 1 = 1501 frames. Only number 1234
  // exists, so opening must search far into the range to find a size.
  PClip clip = host.Open({{"file", host.env.SaveString(dir.file("f%d.png"))}});
  const VideoInfo& vi = clip->GetVideoInfo();
  EXPECT_EQ(vi.num_frames, 1501);
  EXPECT_EQ(vi.fps_numerator, 25u);
  EXPECT_EQ(vi.fps_denominator, 1u);
  EXPECT_EQ(vi.width, 8);
  EXPECT_TRUE(AllBytesZero(*clip->GetFrame(0, &host.env))) << "frame 0";
  EXPECT_TRUE(SamePixels(FromFrame(*clip->GetFrame(1234, &host.env)),
                         ReadWithLibrary(dir.file("f1234.png"))))
      << "frame 1234";
}

// Rates below 1 are refused (see the error table); from 1 up they are taken
// as given.
TEST(SeqSource, FpsFromOneUpIsTakenAsGiven) {
  TempDir dir;
  WritePicture(dir.file("a.png"), Pattern(4, 4, 1));
  Host host;
  // The pattern has no conversion, so it names the same file for any number, and stop 0 leaves one
  // frame. INT_MAX checks that the rate survives the step from int to unsigned.
  for (int fps : {1, 120, INT_MAX}) {
    PClip clip =
        host.Open({{"file", host.env.SaveString(dir.file("a.png"))}, {"fps", fps}, {"stop", 0}});
    EXPECT_EQ(clip->GetVideoInfo().fps_numerator, static_cast<unsigned>(fps));
    EXPECT_EQ(clip->GetVideoInfo().fps_denominator, 1u);
  }
}

TEST(SeqSource, FramesPastTheEndReadFilesPastStop) {
  TempDir dir;
  WritePicture(dir.file("f1.png"), Pattern(6, 5, 1));
  WritePicture(dir.file("f9.png"), Pattern(6, 5, 9));
  Host host;
  PClip clip =
      host.Open({{"file", host.env.SaveString(dir.file("f%d.png"))}, {"start", 1}, {"stop", 2}});
  EXPECT_EQ(clip->GetVideoInfo().num_frames, 2);
  // Frame 8 maps to number 1 + 8 = 9, beyond stop 2. stop bounds the reported count, but GetFrame
  // does not clamp to the last frame.
  EXPECT_TRUE(
      SamePixels(FromFrame(*clip->GetFrame(8, &host.env)), ReadWithLibrary(dir.file("f9.png"))))
      << "frame 8";
  EXPECT_TRUE(
      SamePixels(FromFrame(*clip->GetFrame(0, &host.env)), ReadWithLibrary(dir.file("f1.png"))))
      << "frame 0";
}

TEST(SeqSource, FileNumbersDoNotOverflowNearIntMax) {
  TempDir dir;
  const std::string big = dir.file(Name("f%d.png", INT_MAX));
  WritePicture(big, Pattern(6, 5, 4));
  // INT_MAX + INT_MAX is 4294967294, which would wrap to -2 in 32 bits. The next file is its
  // counterpart: INT_MIN + INT_MIN is -4294967296, which would wrap to 0.
  WritePicture(dir.file("f4294967294.png"), Pattern(6, 5, 7));
  WritePicture(dir.file("f-4294967296.png"), Pattern(6, 5, 8));
  // Serves two clips. In the first it is a trap: frame 1 has number 2147483648, which would wrap
  // to INT_MIN and show this picture in place of black. In the second it is the file at start that
  // fixes the size.
  WritePicture(dir.file(Name("f%d.png", INT_MIN)), Pattern(6, 5, 9));
  Host host;
  const char* pattern = host.env.SaveString(dir.file("f%d.png"));
  PClip clip = host.Open({{"file", pattern}, {"start", INT_MAX}, {"stop", INT_MAX}});
  EXPECT_EQ(clip->GetVideoInfo().num_frames, 1);
  EXPECT_TRUE(SamePixels(FromFrame(*clip->GetFrame(0, &host.env)), ReadWithLibrary(big)))
      << "frame 0";
  EXPECT_TRUE(SamePixels(FromFrame(*clip->GetFrame(INT_MAX, &host.env)),
                         ReadWithLibrary(dir.file("f4294967294.png"))))
      << "frame INT_MAX";
  EXPECT_TRUE(AllBytesZero(*clip->GetFrame(1, &host.env))) << "frame 1";

  PClip low = host.Open({{"file", pattern}, {"start", INT_MIN}, {"stop", INT_MIN + 5}});
  EXPECT_TRUE(SamePixels(FromFrame(*low->GetFrame(INT_MIN, &host.env)),
                         ReadWithLibrary(dir.file("f-4294967296.png"))))
      << "frame INT_MIN";
}

TEST(SeqSource, FrameCountUpToIntMaxIsAccepted) {
  TempDir dir;
  WritePicture(dir.file("one.png"), Pattern(4, 3, 1));
  Host host;
  // INT_MAX - 1 + 1 frames is the largest count an int can hold. The fixed name is found at the
  // first try, so the search need not run through the range.
  PClip clip = host.Open(
      {{"file", host.env.SaveString(dir.file("one.png"))}, {"start", 1}, {"stop", INT_MAX}});
  EXPECT_EQ(clip->GetVideoInfo().num_frames, INT_MAX);
}

// Windows-style names are plain file names here, so they can be made in a
// folder and read back; "c:" itself would name one of the library's formats.
struct LabelCase {
  const char* pattern;
  // 1 draws the name after its last slash, backslash or drive colon, and 2 the whole name. The
  // other values in the table, 0, 3 and -1, draw nothing.
  int textmode;
  const char* frame0_text;  // nullptr: no label
  // Null whenever frame0_text is, because the test checks frame0_text alone before it uses both.
  const char* frame5_text;
};

// The rows vary what stands before the name. In sub/x\f%03d.bmp the backslash ends the folder part
// of the label, although the file system here takes x\f005.bmp as one file name.
const LabelCase kLabelCases[] = {
    {"d:\\seq\\f%03d.bmp", 1, "f000.bmp", "f005.bmp"},
    {"d:\\seq\\f%03d.bmp", 2, "d:\\seq\\f000.bmp", "d:\\seq\\f005.bmp"},
    {"d:\\seq\\f%03d.bmp", 3, nullptr, nullptr},
    {"d:\\seq\\f%03d.bmp", 0, nullptr, nullptr},
    {"d:f%03d.bmp", 1, "f000.bmp", "f005.bmp"},
    {"d:f%03d.bmp", 2, "d:f000.bmp", "d:f005.bmp"},
    {"sub/f%03d.bmp", 1, "f000.bmp", "f005.bmp"},
    {"sub/f%03d.bmp", 2, "sub/f000.bmp", "sub/f005.bmp"},
    {"sub/f%03d.bmp", -1, nullptr, nullptr},
    {"sub/a\\b/f%03d.bmp", 1, "f000.bmp", "f005.bmp"},
    {"sub/x\\f%03d.bmp", 1, "f000.bmp", "f005.bmp"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LabelCase.
void PrintTo(const LabelCase& c, std::ostream* os) {
  *os << "\"" << c.pattern << "\" textmode " << c.textmode;
}

class SeqLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(SeqLabel, ShowsTheNameTheModeAsksFor) {
  const LabelCase& c = GetParam();
  TempDir dir;
  InFolder in(dir.path());
  const std::string five = Name(c.pattern, 5);
  // rfind with position 0 tests for a prefix. sub has to exist before sub/a\b, which is a single
  // folder with a backslash in its name.
  if (five.rfind("sub/", 0) == 0) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    if (five.rfind("sub/a\\b/", 0) == 0) {
      ASSERT_EQ(mkdir("sub/a\\b", 0755), 0);
    }
  }
  // Written under a plain name first: the library reads the name's prefix.
  WritePicture(dir.file("plain.bmp"), Pattern(64, 14, 2), false);
  ASSERT_EQ(std::rename(dir.file("plain.bmp").c_str(), five.c_str()), 0);

  Host host({/*extra_pitch*/ 12, /*fill*/ 0xCD});
  PClip clip = host.Open(
      {{"file", c.pattern}, {"stop", 9}, {"textmode", c.textmode}, {"posx", -3}, {"posy", 1}});
  const VideoInfo& vi = clip->GetVideoInfo();
  ASSERT_EQ(vi.width, 64);
  const Picture frame0 = FromFrame(*clip->GetFrame(0, &host.env));
  const Picture frame5 = FromFrame(*clip->GetFrame(5, &host.env));
  if (c.frame0_text) {
    EXPECT_TRUE(SamePixels(frame0, LabelledBlack(host.env, vi, -3, 1, c.frame0_text)))
        << c.frame0_text;
    EXPECT_TRUE(
        SamePixels(frame5, Labelled(host.env, vi, ReadWithLibrary(five), -3, 1, c.frame5_text)))
        << c.frame5_text;
  } else {
    // Frame 0 is fetched again after frame 5, so pixels left over from the found picture would
    // show here.
    EXPECT_TRUE(AllBytesZero(*clip->GetFrame(0, &host.env))) << "frame 0";
    EXPECT_TRUE(SamePixels(frame5, ReadWithLibrary(five))) << "frame 5";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SeqLabel, testing::ValuesIn(kLabelCases));

// A label right-aligned on a narrow picture shows the end of its text, so it
// shows where a long name was cut.
TEST(SeqLabelLength, WholeNameIsCutTo255Characters) {
  TempDir dir;
  InFolder in(dir.path());
  std::string folders;
  // 50 folders of two characters give 100, and the f, 250 digits and .png add 255. The folders are
  // needed because common file systems limit a single name to 255 bytes.
  for (int i = 0; i < 50; ++i) folders += "d/";
  std::filesystem::create_directories(folders);
  const std::string pattern = folders + "f%0250d.png";  // names of 355 characters
  const std::string name = Name(pattern.c_str(), 3);
  ASSERT_EQ(name.size(), 355u);
  WritePicture(dir.file("plain.png"), Pattern(64, 14, 4));
  ASSERT_EQ(std::rename(dir.file("plain.png").c_str(), name.c_str()), 0);

  Host host;
  PClip clip = host.Open({{"file", host.env.SaveString(pattern)},
                          {"start", 3},
                          {"stop", 3},
                          {"textmode", 2},
                          {"posx", -1},
                          {"posy", 0}});
  const VideoInfo& vi = clip->GetVideoInfo();
  // Of the 355 characters the label keeps the 100 of the folders, the f and 154 zeros. The digit 3
  // and the extension are cut off.
  EXPECT_TRUE(
      SamePixels(FromFrame(*clip->GetFrame(0, &host.env)),
                 Labelled(host.env, vi, ReadWithLibrary(name), -1, 0, name.substr(0, 255).c_str())))
      << "cut label";
}

struct ErrorCase {
  // Becomes the suffix of the test's name, so it must be unique and hold no spaces or punctuation.
  const char* name;
  std::vector<std::pair<std::string, AVSValue>> args;
  std::string message;
};

std::vector<ErrorCase> ErrorCases() {
  // Static, so the characters outlive this call: the returned args are made from their c_str()
  // pointers.
  static const std::string long_pattern = std::string(252, 'a') + "%03d";  // 256 characters
  static const std::string longest = std::string(251, 'a') + "%03d";       // 255: accepted
  const std::string missing = std::string("unable to open image (") + std::strerror(ENOENT) + ")";
  // No pictures exist for these cases, yet many expect messages about fps, pattern or range, so
  // those checks must come before the file search. A failed search names one file, or the first
  // and last with a count: 0 to 3 is 4 names. start -1 to INT_MAX would be 2147483649 frames, two
  // more than an int holds. The longest accepted pattern makes names of 251 + 3 = 254 characters,
  // short enough for the usual limit, so the expected reason is a missing file and not a long
  // name.
  return {
      {"StartAfterStop",
       {{"file", "f%d.png"}, {"start", 10}, {"stop", 5}},
       "No image found! Check filename(s)! start 10 is after stop 5"},
      {"NothingInRange",
       {{"file", "/nonexistent/f%d.png"}, {"stop", 3}},
       "No image found! Check filename(s)! \"/nonexistent/f0.png\" to \"/nonexistent/f3.png\" "
       "(4 names); \"/nonexistent/f0.png\": " +
           missing},
      {"OneName",
       {{"file", "/nonexistent/f%d.png"}, {"start", 7}, {"stop", 7}},
       "No image found! Check filename(s)! \"/nonexistent/f7.png\": " + missing},
      {"LongestPatternIsSearched",
       {{"file", longest.c_str()}, {"stop", 2}},
       "No image found! Check filename(s)! \"" + std::string(251, 'a') + "000\" to \"" +
           std::string(251, 'a') + "002\" (3 names); \"" + std::string(251, 'a') +
           "000\": " + missing},
      {"MissingFile", {{"start", 1}}, "trelreadseq: the file argument is required"},
      {"PatternTooLong",
       {{"file", long_pattern.c_str()}},
       "trelreadseq: pattern is longer than 255 characters"},
      {"String",
       {{"file", "img%s.png"}},
       "trelreadseq: pattern \"img%s.png\" has an unsupported conversion \"%s\""},
      {"Count",
       {{"file", "img%n.png"}},
       "trelreadseq: pattern \"img%n.png\" has an unsupported conversion \"%n\""},
      {"TwoConversions",
       {{"file", "img%d%d.png"}},
       "trelreadseq: pattern \"img%d%d.png\" may hold only one integer conversion"},
      {"StarWidth",
       {{"file", "img%*d.png"}},
       "trelreadseq: pattern \"img%*d.png\" has an unsupported conversion \"%*d\""},
      {"Precision",
       {{"file", "img%.3d.png"}},
       "trelreadseq: pattern \"img%.3d.png\" has an unsupported conversion \"%.3d\""},
      {"LengthModifier",
       {{"file", "img%ld.png"}},
       "trelreadseq: pattern \"img%ld.png\" has an unsupported conversion \"%ld\""},
      {"TrailingPercent", {{"file", "img%"}}, "trelreadseq: pattern \"img%\" ends in a lone \"%\""},
      {"UnknownConversion",
       {{"file", "img%q.png"}},
       "trelreadseq: pattern \"img%q.png\" has an unsupported conversion \"%q\""},
      {"CountPastInt",
       {{"file", "f%d.png"}, {"start", -1}, {"stop", INT_MAX}},
       "trelreadseq: start -1 to stop 2147483647 is more than 2147483647 frames"},
      {"WholeIntRange",
       {{"file", "f%d.png"}, {"start", INT_MIN}, {"stop", INT_MAX}},
       "trelreadseq: start -2147483648 to stop 2147483647 is more than 2147483647 frames"},
      {"FpsZero", {{"file", "f%d.png"}, {"fps", 0}}, "trelreadseq: fps must be at least 1, got 0"},
      {"FpsNegative",
       {{"file", "f%d.png"}, {"fps", -25}},
       "trelreadseq: fps must be at least 1, got -25"},
      {"FpsIntMin",
       {{"file", "f%d.png"}, {"fps", INT_MIN}},
       "trelreadseq: fps must be at least 1, got -2147483648"},
      {"FpsDecimal",
       {{"file", "f%d.png"}, {"fps", 23.976f}},
       "trelreadseq: fps takes a whole number, got 23.976"},
      {"WidthBeyondTheNameField",
       {{"file", "f%5000d.png"}, {"stop", 1}},
       "No image found! Check filename(s)! pattern \"f%5000d.png\" makes names longer than 4095 "
       "characters"},
  };
}

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class SeqError : public testing::TestWithParam<ErrorCase> {};

TEST_P(SeqError, IsAClearScriptError) {
  Host host;
  // FAIL returns from the test when the clip opens without an error. An exception of another type
  // is not caught here, and GoogleTest reports it as a failure.
  try {
    host.Open(GetParam().args);
    FAIL() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.message(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SeqError, testing::ValuesIn(ErrorCases()),
                         [](const testing::TestParamInfo<ErrorCase>& i) { return i.param.name; });

}  // namespace
