#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wand/MagickWand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filters/MogFilter.h"
#include "host/ScriptEnvironment.h"
#include "host/ScriptError.h"
#include "sources/PicSource.h"
#include "tests/support/CapturedStderr.h"
#include "tests/support/DeepPicture.h"
#include "tests/support/FakeClip.h"
#include "tests/support/FrameBytes.h"
#include "tests/support/LibraryCall.h"
#include "tests/support/Picture.h"
#include "tests/support/TempDir.h"

using namespace trel::host;

namespace {

using Words = std::array<const char*, 4>;

constexpr uint8_t kPoison = 0xCD;
constexpr int kExtraPitch = 20;

ScriptEnvironment::FrameOptions Poisoned() { return {kExtraPitch, kPoison}; }

// A child clip that hands out given pictures as frames and has parity and
// audio of its own, so that pass-through can be seen.
class FrameClip : public FakeClip {
 public:
  explicit FrameClip(std::vector<Picture> frames) : frames_(std::move(frames)) {
    vi_.width = frames_[0].width;
    vi_.height = frames_[0].height;
    vi_.fps_numerator = 30000;
    vi_.fps_denominator = 1001;
    vi_.num_frames = static_cast<int>(frames_.size());
    vi_.pixel_type = CS_BGR32;
    vi_.audio_samples_per_second = 48000;
    vi_.sample_type = 2;
    vi_.num_audio_samples = 96000;
    vi_.nchannels = 2;
    vi_.image_type = IT_FIELDBASED;
  }
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
    const Picture& p = frames_.at(static_cast<size_t>(n));
    PVideoFrame f = env->NewVideoFrame(vi_, 16);
    for (int y = 0; y < p.height; ++y)
      std::memcpy(f->GetWritePtr() + static_cast<ptrdiff_t>(p.height - 1 - y) * f->GetPitch(),
                  p.at(0, y), static_cast<size_t>(p.width) * 4);
    return f;
  }
  bool GetParity(int n) override { return n % 3 == 1; }
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment*) override {
    auto* b = static_cast<uint8_t*>(buf);
    for (int64_t i = 0; i < count; ++i) b[i] = static_cast<uint8_t>((start + i) * 7);
  }

 private:
  std::vector<Picture> frames_;
};

Picture RunFilter(PClip child, const Words& w, int n = 0) {
  ScriptEnvironment env(Poisoned());
  PClip mog = new MogFilter(child, w[0], w[1], w[2], w[3], &env);
  const PVideoFrame f = mog->GetFrame(n, &env);
  EXPECT_EQ(f->GetRowSize(), child->GetVideoInfo().width * 4);
  EXPECT_EQ(f->GetHeight(), child->GetVideoInfo().height);
  EXPECT_TRUE(PaddingIs(*f, kPoison));
  return FromFrame(*f);
}

Picture RunOnFile(const std::string& file, const Words& w) {
  ScriptEnvironment env(Poisoned());
  return RunFilter(new PicSource(file.c_str(), CS_BGR32, &env), w);
}

// The library on its own: reads the file, applies the words with its
// option reader and exports 8-bit BGRA (A = 255 for an image without alpha).
Picture LibraryMogrify(const std::string& file, const Words& w) {
  LibraryCall lib;
  if (!lib.TryRead(file)) return Picture();
  const char* argv[4] = {w[0], w[1], w[2], w[3]};
  MogrifyImage(lib.info, 4, argv, &lib.images.ref(), lib.exception);
  return lib.Export(lib.images.get());
}

// Largest difference of one sample; the first pixel that differs most.
struct Difference {
  int max = 0;
  int x = -1, y = -1, channel = -1;
};

Difference Compare(const Picture& a, const Picture& b) {
  Difference d;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < 4; ++c) {
        const int diff = std::abs(a.at(x, y)[c] - b.at(x, y)[c]);
        if (diff > d.max) d = {diff, x, y, c};
      }
  return d;
}

std::string Describe(const Words& w) {
  std::string s;
  for (const char* word : w) s += word ? std::string("[") + word + "]" : std::string("[not given]");
  return s;
}

constexpr int kWidth = 40;
constexpr int kHeight = 24;

// ---------------------------------------------------------------------------

TEST(MogFilter, EmptyWordsGiveTheInputByteForByte) {
  for (bool alpha : {true, false}) {
    const Picture in = Pattern(kWidth, kHeight, 5, alpha);
    const Picture out = RunFilter(new FrameClip({in}), {"", "", "", ""});
    EXPECT_EQ(out.bgra, in.bgra) << "alpha " << alpha;
  }
}

TEST(MogFilter, FrameNIsTheChildsFrameN) {
  const std::vector<Picture> frames = {Pattern(kWidth, kHeight, 1, true),
                                       Pattern(kWidth, kHeight, 2, true),
                                       Pattern(kWidth, kHeight, 3, true)};
  for (int n = 0; n < 3; ++n)
    EXPECT_EQ(RunFilter(new FrameClip(frames), {"", "", "", ""}, n).bgra, frames[n].bgra) << n;
}

// Colour inversion written out: B, G, R become 255 - v; alpha is kept.
TEST(MogFilter, NegateAloneInvertsColoursAndKeepsAlpha) {
  const Picture in = Pattern(kWidth, kHeight, 8, true);
  Picture expected = in;
  for (size_t i = 0; i < expected.bgra.size(); ++i)
    if (i % 4 != 3) expected.bgra[i] = static_cast<uint8_t>(255 - in.bgra[i]);
  EXPECT_EQ(RunFilter(new FrameClip({in}), {"-negate", "", "", ""}).bgra, expected.bgra);
}

TEST(MogFilter, HandlerDefaultsMissingWordsToEmpty) {
  ScriptEnvironment env(Poisoned());
  const Picture in = Pattern(kWidth, kHeight, 9, true);
  PClip child = new FrameClip({in});
  const AVSValue args[5] = {child, "-negate", AVSValue(), AVSValue(), AVSValue()};
  const PClip mog = CreateMogFilter(AVSValue(args, 5), nullptr, &env).AsClip();
  ASSERT_TRUE(mog);
  const Picture out = FromFrame(*mog->GetFrame(0, &env));
  for (size_t i = 0; i < in.bgra.size(); ++i)
    ASSERT_EQ(out.bgra[i], i % 4 == 3 ? in.bgra[i] : 255 - in.bgra[i]) << i;
}

// Values the library's command line takes but this build ends the process
// for are passed over with their option; the rest of the words still apply.
TEST(MogFilter, ValuesTheLibraryDoesNotSurviveArePassedOver) {
  struct Case {
    Words words;
    Words same_as;
  };
  const Case cases[] = {
      {{"-distort", "SRT", "", "-negate"}, {"", "", "", "-negate"}},
      {{"+distort", "SRT", " ", ""}, {"", "", "", ""}},
      {{"-function", "Polynomial", "", "-negate"}, {"", "", "", "-negate"}},
      {{"-dIsTort", "SRT", "", "-negate"}, {"", "", "", "-negate"}},
      {{"-negate", "-function", "Sinusoid", ""}, {"-negate", "", "", ""}},
  };
  const Picture in = Pattern(kWidth, kHeight, 4, true);
  for (const Case& c : cases)
    EXPECT_EQ(RunFilter(new FrameClip({in}), c.words).bgra,
              RunFilter(new FrameClip({in}), c.same_as).bgra)
        << Describe(c.words);
}

// The filter against the library applying the same words to the same file;
// size-changing options against the library's result brought to the clip's
// size by edge repetition.
struct LibraryCase {
  Words words;
  bool alpha;
};

void PrintTo(const LibraryCase& c, std::ostream* os) {
  *os << Describe(c.words) << (c.alpha ? " with alpha" : " opaque");
}

class MatchesLibrary : public testing::TestWithParam<LibraryCase> {};

TEST_P(MatchesLibrary, SameWordsSamePicture) {
  const LibraryCase& c = GetParam();
  TempDir dir;
  const std::string file = dir.file("in.png");
  WritePicture(file, Pattern(kWidth, kHeight, 6, c.alpha), c.alpha);

  const Picture out = RunOnFile(file, c.words);
  const Picture lib = LibraryMogrify(file, c.words);
  ASSERT_GT(lib.width, 0);
  const Difference d = Compare(out, EdgeExtended(lib, kWidth, kHeight));
  EXPECT_EQ(d.max, 0) << Describe(c.words) << " library " << lib.width << "x" << lib.height
                      << " at " << d.x << "," << d.y << " channel " << d.channel;
}

const LibraryCase kLibraryCases[] = {
    {{"-blur", "0x2", "", ""}, true},
    {{"-blur", "0x2", "", ""}, false},
    {{"-modulate", "120", "", ""}, true},
    {{"-modulate", "120", "", ""}, false},
    {{"-colorize", "30", "", ""}, false},
    {{"-fill", "red", "-colorize", "30"}, true},
    {{"-level", "10%,90%", "", ""}, true},
    {{"-sharpen", "0x1", "-negate", ""}, false},
    {{"+matte", "", "", ""}, true},
    {{"-gamma", "1.5", "-flop", ""}, true},
    {{"-sepia-tone", "80%", "", ""}, false},
    {{"-normalize", "-emboss", "1", ""}, false},
    {{"-edge", "1", "", ""}, false},
    // Smaller than the frame: stored top-left, edges repeated.
    {{"-resize", "50%", "", ""}, true},
    {{"-resize", "50%", "", ""}, false},
    {{"-crop", "10x10+0+0", "", ""}, true},
    {{"-crop", "10x10+5+3", "", ""}, false},
    // Narrower and taller than the frame.
    {{"-rotate", "90", "", ""}, true},
    {{"-rotate", "90", "", ""}, false},
    // Larger than the frame: cut to its top-left part.
    {{"-resize", "200%", "", ""}, false},
    {{"-rotate", "30", "", ""}, true},
};

std::string CaseName(const testing::TestParamInfo<LibraryCase>& info) {
  std::string name;
  for (const char* word : info.param.words)
    for (const char* c = word; *c; ++c)
      name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name + (info.param.alpha ? "_alpha" : "_opaque") + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Words, MatchesLibrary, testing::ValuesIn(kLibraryCases), CaseName);

// Words are short, so the files of this test are named from their folder.
class InFolder {
 public:
  explicit InFolder(const std::string& path) : before_(getcwd(nullptr, 0)) {
    EXPECT_EQ(chdir(path.c_str()), 0);
  }
  ~InFolder() {
    EXPECT_EQ(chdir(before_), 0);
    std::free(before_);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  char* before_;
};

// Values that name files are read through the gate: a palette, a mask, a
// tile and a fill pattern give what the library gives when it opens the
// name itself, and a FIFO or a descriptor in their place fails on the
// frame with the gate's reason, at once, instead of blocking the request
// or reading standard input.
TEST(MogFilter, ValuesThatNameFilesGoThroughTheGate) {
  TempDir dir;
  const InFolder here(dir.path());
  const Picture in = Pattern(kWidth, kHeight, 6);
  WritePicture("in.png", in, false);
  WritePicture("pal.png", Pattern(3, 1, 9), false);
  WritePicture("tile.png", Pattern(5, 4, 3), false);
  WritePicture("mask.png", Pattern(kWidth, kHeight, 2), false);
  ASSERT_EQ(mkfifo("fifo.png", 0600), 0);
  ASSERT_EQ(symlink("pal.png", "link.png"), 0);
  const Words read[] = {
      {"-remap", "pal.png", "", ""},
      {"-remap", "link.png", "", ""},
      {"-remap", "png:pal.png", "", ""},
      {"-mask", "mask.png", "-negate", ""},
      {"-tile", "tile.png", "-draw", "color 0,0 reset"},
      {"-fill", "tile.png", "-draw", "color 0,0 reset"},
      {"-fill", "red", "-draw", "color 0,0 reset"},
  };
  for (const Words& w : read) {
    const Picture out = RunOnFile("in.png", w);
    const Picture lib = LibraryMogrify("in.png", w);
    EXPECT_EQ(Compare(out, lib).max, 0) << Describe(w);
    EXPECT_GT(Compare(out, in).max, 0) << Describe(w) << " left the frame as it was";
  }
  const struct {
    Words words;
    const char* reason;
  } refused[] = {
      {{"-remap", "fifo.png", "", ""}, "not a regular file (a FIFO)"},
      {{"-remap", "fd:0", "", ""}, "open file descriptors are not read"},
      {{"-profile", "fifo.png", "", ""}, "not a regular file (a FIFO)"},
      {{"-cdl", "fifo.png", "", ""}, "not a regular file (a FIFO)"},
      {{"-mask", "fifo.png", "", ""}, "not a regular file (a FIFO)"},
      {{"-clip-mask", "fifo.png", "", ""}, "not a regular file (a FIFO)"},
      {{"-fill", "fifo.png", "", ""}, "not a regular file (a FIFO)"},
      {{"-stroke", "fifo.png", "", ""}, "not a regular file (a FIFO)"},
      {{"-tile", "tile:fifo.png", "", ""}, "not a regular file (a FIFO)"},
      {{"-font", "fifo.png", "-draw", "text 0,9 'a'"}, "not a regular file (a FIFO)"},
  };
  for (const auto& c : refused) {
    CapturedStderr err(dir.file("err.txt"));
    const Picture out = RunOnFile("in.png", c.words);
    EXPECT_EQ(Compare(out, in).max, 0) << Describe(c.words);
    EXPECT_EQ(err.Text(), std::string("trelmog: \"") + c.words[0] + "\" failed on frame 0: " +
                              c.reason + " (frames are passed on as the option left them)\n");
  }
}

// RGB64 clips: the filter against the library applying the same words to
// the same 16-bit file, compared as the library's 16-bit export; the
// clip's description stays the input's.
TEST(MogFilter, SixteenBitFramesMatchTheLibrary) {
  const struct {
    Words words;
    bool alpha;
  } cases[] = {
      {{"", "", "", ""}, true},
      {{"-level", "10%,90%", "", ""}, true},
      {{"-level", "10%,90%", "", ""}, false},
      {{"-gamma", "1.5", "", ""}, true},
      {{"-gamma", "0.7", "-flop", ""}, false},
      {{"+matte", "", "", ""}, true},
      {{"-resize", "50%", "", ""}, true},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.words) + (c.alpha ? " with alpha" : " opaque"));
    const std::string file = dir.file(c.alpha ? "a.png" : "o.png");
    WriteDeep((c.alpha ? "PNG64:" : "PNG48:") + file, DeepPattern(kWidth, kHeight, 9, c.alpha),
              c.alpha);
    ScriptEnvironment env(Poisoned());
    PClip source = new PicSource(file.c_str(), CS_BGR64, &env);
    const Words& w = c.words;
    PClip mog = new MogFilter(source, w[0], w[1], w[2], w[3], &env);
    EXPECT_EQ(std::memcmp(&mog->GetVideoInfo(), &source->GetVideoInfo(), sizeof(VideoInfo)), 0);
    const PVideoFrame f = mog->GetFrame(0, &env);
    EXPECT_EQ(f->GetRowSize(), kWidth * 8);
    EXPECT_TRUE(PaddingIs(*f, kPoison));

    LibraryCall lib;
    lib.Read(file);
    const char* argv[4] = {w[0], w[1], w[2], w[3]};
    MogrifyImage(lib.info, 4, argv, &lib.images.ref(), lib.exception);
    DeepPicture want = ExportDeep(lib.images.get(), lib.exception);
    // A smaller result repeats its edges, as in RGB32.
    DeepPicture extended{kWidth, kHeight, {}};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint16_t* px = want.at(std::min(x, want.width - 1), std::min(y, want.height - 1));
        extended.bgra.insert(extended.bgra.end(), px, px + 4);
      }
    EXPECT_TRUE(SameSamples(DeepFromFrame(*f), extended));
  }
}

// Formats without alpha whose coders leave the opacity sample unset: the
// frame is opaque, so the filter resizes it as the library resizes the
// opaque picture.
TEST(MogFilter, OpaqueFormatsResizeAsTheLibraryDoes) {
  TempDir dir;
  for (const char* name : {"in.tga", "in.bmp"}) {
    const std::string file = dir.file(name);
    WritePicture(file, Pattern(kWidth, kHeight, 8), false);
    const Words words = {"-resize", "50%", "", ""};
    const Picture lib = LibraryMogrify(file, words);
    ASSERT_GT(lib.width, 0) << name;
    const Difference d = Compare(RunOnFile(file, words), EdgeExtended(lib, kWidth, kHeight));
    EXPECT_EQ(d.max, 0) << name << " at " << d.x << "," << d.y << " channel " << d.channel;
  }
}

TEST(MogFilter, MatteOffGivesOpaqueFrame) {
  const Picture in = Pattern(kWidth, kHeight, 7, true);
  for (const Words& w : {Words{"+matte", "", "", ""}, Words{"-blur", "0x1", "+matte", ""}}) {
    const Picture out = RunFilter(new FrameClip({in}), w);
    for (size_t i = 3; i < out.bgra.size(); i += 4) ASSERT_EQ(out.bgra[i], 255) << Describe(w);
  }
  // The colours are kept as they were.
  const Picture out = RunFilter(new FrameClip({in}), {"+matte", "", "", ""});
  for (size_t i = 0; i < in.bgra.size(); ++i) {
    if (i % 4 == 3) continue;
    ASSERT_EQ(out.bgra[i], in.bgra[i]) << i;
  }
}

// Words refused when the clip is made: an option the library lacks, and
// values its own command line refuses (convert's own verdict on each case,
// written out). A null word is one the script did not give.
TEST(MogFilter, WordsTheCommandLineRefusesAreRefusedWhenTheClipIsMade) {
  ScriptEnvironment env;
  const Picture in = Pattern(kWidth, kHeight, 3);
  PClip child = new FrameClip({in});
  const struct {
    Words words;
    const char* error;  // null: the clip is made
  } cases[] = {
      {{"-blurr", "", "", ""}, "trelmog: argva \"-blurr\" is not an option of this ImageMagick"},
      {{"-blur", "0x1", "", "+negate-x"},
       "trelmog: argvd \"+negate-x\" is not an option of this ImageMagick"},
      {{"-negate", "-Negate", "", ""},
       "trelmog: argvb \"-Negate\" is not an option of this ImageMagick"},
      {{"-modulate", "abc", nullptr, nullptr},
       "trelmog: \"-modulate\" expects a geometry, got \"abc\""},
      {{"-modulate", nullptr, nullptr, nullptr}, "trelmog: \"-modulate\" needs a value"},
      {{"-modulate", "", nullptr, nullptr}, "trelmog: \"-modulate\" expects a geometry, got \"\""},
      {{"-resize", "abc", "", ""}, "trelmog: \"-resize\" expects a geometry, got \"abc\""},
      {{"-negate", "-evaluate", "add", "abc"},
       "trelmog: \"-evaluate\" expects a geometry, got \"abc\""},
      {{"-fill", "red", "-annotate", "+0+0"}, "trelmog: \"-annotate\" needs 2 values"},
      {{"-annotate", "0", nullptr, "hi"}, "trelmog: \"-annotate\" needs 2 values"},
      {{"", "", "", "-blur"}, "trelmog: \"-blur\" needs a value"},
      {{"-blur", "0x1", "", "-resize"}, "trelmog: \"-resize\" needs a value"},
      {{"-colorspace", "Grey", nullptr, nullptr},
       "trelmog: \"-colorspace\" expects a keyword, got \"Grey\""},
      {{"-limit", "nosuch", "1", "-negate"},
       "trelmog: \"-limit\" expects a keyword, got \"nosuch\""},
      {{"-distort", "Nosuch", "1", nullptr},
       "trelmog: \"-distort\" expects a keyword, got \"Nosuch\""},
      {{"-alpha", "Of", nullptr, nullptr}, "trelmog: \"-alpha\" expects a keyword, got \"Of\""},
      // Taken: values the command line takes, or has no test for.
      {{"-modulate", "110,0", nullptr, nullptr}, nullptr},
      {{"-colorspace", "Gray", "-blur", "0x1"}, nullptr},
      {{"-fill", "-blurr", "", ""}, nullptr},
      {{"-label", "", nullptr, nullptr}, nullptr},
      {{"-annotate", "+0+0", "", nullptr}, nullptr},
      {{"-list", "nosuch", nullptr, nullptr}, nullptr},
      {{"-negate", nullptr, nullptr, nullptr}, nullptr},
      // The command line would read this value as a picture (it takes no
      // value after +layers) and apply the option to it, which ends the
      // process: it is not asked.
      {{"+layers", "rose:", "-negate", nullptr}, nullptr},
  };
  for (const auto& c : cases) {
    AVSValue args[5] = {child};
    for (int i = 0; i < 4; ++i) args[i + 1] = c.words[i] ? AVSValue(c.words[i]) : AVSValue();
    try {
      PClip mog = CreateMogFilter(AVSValue(args, 5), nullptr, &env).AsClip();
      EXPECT_EQ(c.error, nullptr) << Describe(c.words) << " was taken";
    } catch (const AvisynthError& e) {
      EXPECT_STREQ(e.msg, c.error ? c.error : "(none)") << Describe(c.words);
    }
  }
}

TEST(MogFilter, DescriptionParityAndAudioAreTheChilds) {
  ScriptEnvironment env;
  PClip child = new FrameClip({Pattern(kWidth, kHeight, 1), Pattern(kWidth, kHeight, 2)});
  PClip mog = new MogFilter(child, "-negate", "", "", "", &env);
  const VideoInfo& a = child->GetVideoInfo();
  const VideoInfo& b = mog->GetVideoInfo();
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ(mog->GetVersion(), 2);
  for (int n = 0; n < 6; ++n) EXPECT_EQ(mog->GetParity(n), child->GetParity(n)) << n;
  std::vector<uint8_t> want(64, 0), got(64, 0);
  child->GetAudio(want.data(), 1000, 64, &env);
  mog->GetAudio(got.data(), 1000, 64, &env);
  EXPECT_EQ(got, want);
  mog->SetCacheHints(1, 10);  // no effect to see, but must be callable
}

TEST(MogFilter, WordsOfNineteenCharactersAreTakenLongerAreRefused) {
  const char* names[4] = {"argva", "argvb", "argvc", "argvd"};
  const std::string ok(19, 'x');
  // A refused word that looks like a format must appear verbatim.
  const std::string long_words[] = {std::string(20, 'y'), "%s%d%n%s%s%s%s%s%s%s"};
  ScriptEnvironment env;
  PClip child = new FrameClip({Pattern(kWidth, kHeight, 1)});
  for (int p = 0; p < 4; ++p) {
    Words w{"", "", "", ""};
    w[p] = ok.c_str();
    EXPECT_NO_THROW(PClip(new MogFilter(child, w[0], w[1], w[2], w[3], &env))) << names[p];
    for (const std::string& word : long_words) {
      ASSERT_EQ(word.size(), 20u);
      w[p] = word.c_str();
      try {
        PClip(new MogFilter(child, w[0], w[1], w[2], w[3], &env));
        ADD_FAILURE() << names[p] << " accepted " << word;
      } catch (const AvisynthError& e) {
        EXPECT_EQ(e.msg, std::string("trelmog: ") + names[p] + " \"" + word +
                             "\" is longer than 19 characters");
      }
    }
  }
}

}  // namespace
