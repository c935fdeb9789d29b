// What a new user's commonest mistakes print, through the trel command:
// errors that name the file or the word and the library's reason, one
// warning per clip for what is passed over on purpose, and the summary at
// the end of the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability/Fixtures.h"
#include "tests/reliability/TrelRun.h"
#include "tests/support/Picture.h"
#include "tests/support/TempDir.h"

namespace {

// The C library's own wording, so the expected texts hold whatever it is. It stands ahead of
// kErrors and kSeqWarning because they are built from it, and such objects are initialised in
// order of definition.
const std::string kNoFile = std::strerror(ENOENT);

// A newline at the very end adds no empty line, so "a" and "b" on two lines count as two with or
// without it, and an empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The error is held in two parts so that a row can demand the opening exactly yet leave the reason
// open where its wording is not fixed here.
struct ErrorCase {
  const char* name;
  std::function<void(const TempDir&)> prepare;
  const char* script;
  std::string start;  // the error up to and including the named file or word
  std::string rest;   // what follows exactly; empty: any one-line reason
};

// Positions are line and column, counted from 1: in the last row "trelreadpic()" takes columns 1
// to 13 and the dot 14, so trelmog stands at 1:15. The sequence row runs from 1 to 250, hence 250
// names, the last of them img0250.
const ErrorCase kErrors[] = {
    {"missing_picture", [](const TempDir&) {}, "trelreadpic(\"shots/a.png\")",
     "trel: s.trel:1:1: Couldn't open picture!! \"shots/a.png\": ",
     "unable to open image (" + kNoFile + ")"},
    {"unreadable_picture",
     [](const TempDir& d) { WriteBytes(d.file("a.png"), std::vector<char>(300, 'x')); },
     "trelreadpic(\"a.png\")", "trel: s.trel:1:1: Couldn't open picture!! \"a.png\": ", ""},
    {"directory", [](const TempDir& d) { mkdir(d.file("a.png").c_str(), 0755); },
     "trelreadanim(\"a.png\")", "trel: s.trel:1:1: Couldn't open picture!! \"a.png\": ", ""},
    {"empty_sequence", [](const TempDir&) {}, "trelreadseq(\"shots/img%04d.png\", 1, 250)",
     "trel: s.trel:1:1: No image found! Check filename(s)! \"shots/img0001.png\" to "
     "\"shots/img0250.png\"",
     " (250 names); \"shots/img0001.png\": unable to open image (" + kNoFile + ")"},
    {"misspelt_option", [](const TempDir&) {}, "trelreadpic().trelmog(\"-blurr\", \"0x2\")",
     "trel: s.trel:1:15: trelmog: argva \"-blurr\"", " is not an option of this ImageMagick"},
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class MistakeThroughTrel : public testing::TestWithParam<ErrorCase> {};

TEST_P(MistakeThroughTrel, NamesTheFileOrWordAndTheReason) {
  const ErrorCase& c = GetParam();
  TempDir dir;
  c.prepare(dir);
  std::ofstream(dir.file("s.trel")) << c.script << "\n";
  for (const char* verb : {"info", "raw"}) {
    const ChildResult r = RunTrel({verb, "s.trel"}, dir.path());
    EXPECT_EQ(r.status, 1) << verb;
    // Asserted, because the substr that follows throws if the output is shorter than start.
    ASSERT_EQ(r.err.substr(0, c.start.size()), c.start) << verb << ": " << r.err;
    const std::string rest = r.err.substr(c.start.size());
    if (!c.rest.empty()) {
      EXPECT_EQ(rest, c.rest + "\n") << verb;
    } else {
      // Needed beside the next check: for an empty rest, size() - 1 wraps round to the value of
      // npos, which is also what find returns.
      EXPECT_GT(rest.size(), 1u) << verb << ": no reason";
      EXPECT_EQ(rest.find('\n'), rest.size() - 1) << verb << ": " << rest;
    }
  }
}

// Row names become part of the test names, so they must differ and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, MistakeThroughTrel, testing::ValuesIn(kErrors),
                         [](const testing::TestParamInfo<ErrorCase>& i) { return i.param.name; });

// img0001.png and img0002.png of 30 files: frames 2 to 29 have none.
void TwoOfThirty(const TempDir& dir) {
  mkdir(dir.file("shots").c_str(), 0755);
  WritePicture(dir.file("shots/img0001.png"), Pattern(6, 4, 1));
  WritePicture(dir.file("shots/img0002.png"), Pattern(6, 4, 2));
  std::ofstream(dir.file("s.trel")) << "trelreadseq(\"shots/img%04d.png\", 1, 30)\n";
}

// File numbers start at 1, so frame n reads file n + 1, and frame 2 is the first to miss its file.
// The text is certain only when one process reads the frames in order; the test with three workers
// builds its own.
const std::string kSeqWarning = "trelreadseq: frame 2: \"shots/img0003.png\" could not be read (" +
                                kNoFile + "); frames whose file cannot be read are black";
// 30 files less the 2 written leaves 28, which are frames 2 to 29.
const std::string kSummary =
    "trel: 28 of 30 frames had no readable file (frames 2\u201329); see --frames or stop=";

TEST(Warnings, OnceForAClipWithManyMissingFramesThenTheSummary) {
  TempDir dir;
  TwoOfThirty(dir);
  // Standard error is compared whole, so each row also shows that nothing else is printed. The
  // rows that expect a warning use one job, which makes frame 2 the one named.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"raw", "--jobs", "1", "s.trel"}, kSeqWarning + "\n" + kSummary + "\n"},
      {{"render", "--quiet", "--jobs", "1", "-o", "f%02d.png", "s.trel"},
       kSeqWarning + "\n" + kSummary + "\n"},
      {{"raw", "--jobs", "1", "--no-warnings", "s.trel"}, ""},
      {{"render", "--no-warnings", "--jobs", "3", "-o", "g%02d.png", "s.trel"}, ""},
      // Frames 0 and 1 have their files: nothing to say.
      {{"raw", "--jobs", "1", "--frames", "0-1", "s.trel"}, ""},
  };
  for (const auto& c : cases) {
    const ChildResult r = RunTrel(c.args, dir.path());
    EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args[2] << " " << c.args[3];
  }
}

TEST(Warnings, HeldFramesAreCountedAsHeldAndInfoSaysHowFilesAreRead) {
  TempDir dir;
  TwoOfThirty(dir);
  std::ofstream(dir.file("h.trel"))
      << "trelreadseq(\"shots/img%04d.png\", 1, 6, missing=\"hold\", fit=\"pad\")\n";
  // Files 1 to 6 give frames 0 to 5; only frames 0 and 1 have theirs, which leaves 4.
  const std::string held =
      "trel: 4 of 6 frames had no readable file and hold the nearest readable one (frames "
      "2\u20135)";
  for (const char* jobs : {"1", "3"}) {
    const ChildResult r = RunTrel({"raw", "--jobs", jobs, "h.trel"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    // One warning and the summary. The warning's text is left unchecked, since with three jobs the
    // frame it names can vary.
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[1], held) << jobs;
  }
  const struct {
    const char* script;
    const char* line;  // empty: no reading line
  } cases[] = {
      {"trelreadseq(\"shots/img%04d.png\", scan=true, missing=\"hold\", fit=\"pad\")",
       "reading:      scan=true (files 1 to 2), missing=\"hold\", fit=\"pad\""},
      {"trelreadseq(\"shots/img%04d.png\", 1, 9, missing=\"error\", fit=\"crop\").trelmog()",
       "reading:      missing=\"error\", fit=\"crop\""},
      {"trelreadpic(\"shots/img0001.png\", orient=true)", "reading:      orient=true"},
      {"trelreadseq(\"shots/img%04d.png\", 1, 9, missing=\"black\", fit=\"stretch\")", ""},
  };
  for (const auto& c : cases) {
    const ChildResult r = RunTrel({"info", "-e", c.script}, dir.path());
    // Holds for the missing="error" row too, though 7 of its 9 files do not exist.
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // The reading line, when there is one, comes fourth, where "pixel type:" stands otherwise;
    // this check guards the index used below.
    ASSERT_GT(lines.size(), 3u) << r.out;
    if (*c.line)
      EXPECT_EQ(lines[3], c.line) << c.script;
    else
      EXPECT_EQ(lines[3].substr(0, 11), "pixel type:") << c.script;
  }
}

TEST(Warnings, WorkersShareTheClipsWarningAndTheCommandPrintsOneSummary) {
  TempDir dir;
  TwoOfThirty(dir);
  for (const char* verb : {"raw", "render"}) {
    std::vector<std::string> args{verb, "--jobs", "3", "s.trel"};
    if (std::string(verb) == "render") args.insert(args.begin() + 1, {"-o", "f%02d.png"});
    const ChildResult r = RunTrel(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    // Two lines for three workers: had each one warned for itself, there would be more.
    ASSERT_EQ(lines.size(), 2u) << r.err;
    // Frames 2, 3 and 4 are the first missing of each worker; whichever
    // worker comes first says so, whole.
    bool whole = false;
    // Frame n reads file n + 1, so the names tried are img0003 to img0005.
    for (int n = 2; n <= 4; ++n)
      whole |= lines[0] == "trelreadseq: frame " + std::to_string(n) + ": \"shots/img000" +
                               std::to_string(n + 1) + ".png\" could not be read (" + kNoFile +
                               "); frames whose file cannot be read are black";
    EXPECT_TRUE(whole) << lines[0];
    EXPECT_EQ(lines[1], kSummary);
  }
}

TEST(Warnings, AFailingOptionIsNamedOnceAndItsFramesPassOn) {
  TempDir dir;
  TwoOfThirty(dir);
  // The command line takes a profile's name; the frame finds no such file.
  const std::string fails = "trelmog: \"-profile\" failed on frame 0: unable to open image (" +
                            kNoFile + ") (frames are passed on as the option left them)\n";
  // The script has two frames and the option applies to both, yet the text is expected once, for
  // frame 0.
  const struct {
    const char* words;
    std::string err;
  } cases[] = {
      {"\"-profile\", \"nosuch.icc\"", fails},
      // The other options do not fail: the one that does is named.
      {"\"-negate\", \"-profile\", \"nosuch.icc\"", fails},
  };
  for (const auto& c : cases) {
    // The temporary stream closes at the end of the statement, so the script is whole on disk
    // before trel starts.
    std::ofstream(dir.file("m.trel"))
        << "trelreadseq(\"shots/img%04d.png\", 1, 2).trelmog(" << c.words << ")\n";
    const ChildResult r = RunTrel({"raw", "--jobs", "1", "m.trel"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.err) << c.words;
    const ChildResult quiet =
        RunTrel({"raw", "--jobs", "1", "--no-warnings", "m.trel"}, dir.path());
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, r.out);
  }
  // The failed option leaves the frames as they were.
  std::ofstream(dir.file("m.trel"))
      << "trelreadseq(\"shots/img%04d.png\", 1, 2).trelmog(\"-profile\", \"nosuch.icc\")\n";
  const ChildResult r = RunTrel({"raw", "--jobs", "1", "m.trel"}, dir.path());
  const Picture a = ReadAsSrgb(dir.file("shots/img0001.png"));
  const Picture b = ReadAsSrgb(dir.file("shots/img0002.png"));
  // Frames follow one another with nothing between them, so the bytes of the two pictures joined
  // are the whole output. EXPECT_TRUE keeps raw bytes out of a failure message.
  EXPECT_TRUE(r.out == RawBytes(a) + RawBytes(b));
}

}  // namespace
