// The trel command end to end, run as a child process: its outputs are
// compared with the image library's own reading of the same pictures, or
// with the probe plug-in's arithmetic.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/FlatJson.h"
#include "tests/cli/ProbePixel.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FolderEntries.h"
#include "tests/support/FrameBytes.h"
#include "tests/support/Picture.h"
#include "tests/support/TempDir.h"

namespace {

// TREL_BUILD_DIR must expand to a string literal, because it is joined to "/trel" as adjacent
// literals.
const std::string kTrel = TREL_BUILD_DIR "/trel";
const std::string kProbe = TREL_PROBE_PLUGIN;

// The arguments come by value because the command's path is put in front of them; callers list
// only what follows "trel". Tests that give relative names pass cwd, so that whatever the run
// writes lands in their own temporary folder.
ChildResult Trel(std::vector<std::string> args, const std::string& cwd = "") {
  args.insert(args.begin(), kTrel);
  return RunChild(args, cwd);
}

// The stream is a temporary that closes at the end of its statement, so the text is written out
// before a child is given the path.
std::string WriteScript(const TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.file(name);
  std::ofstream(path) << text;
  return path;
}

// Makes a string literal for a script. Nothing is escaped, so it suits only text without a double
// quote.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The probe clip's frame n as raw bytes, top row first.
std::string ProbeBytes(int width, int height, int n) {
  // Four bytes a pixel and no padding between rows: in a clip 5 wide, pixel (2, 1) starts at (1 *
  // 5 + 2) * 4 = 28.
  std::string bytes(static_cast<size_t>(width) * height * 4, '\0');
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      ProbePixel(x, y, n,
                 reinterpret_cast<uint8_t*>(&bytes[(static_cast<size_t>(y) * width + x) * 4]));
  return bytes;
}

// Whole maps are compared, so a missing or extra key fails as surely as a wrong value, while the
// order of the keys is left free.
TEST(TrelInfo, JsonHasExactlyTheDescriptionKeys) {
  TempDir dir;
  const std::string pic = dir.file("pic.png");
  WritePicture(pic, Pattern(33, 21, 1));
  const std::string anim = dir.file("anim.tif");
  WriteImages(anim, {Pattern(8, 5, 1), Pattern(8, 5, 2), Pattern(8, 5, 3)});

  using Json = std::map<std::string, std::string>;
  // Builds the map in the form ParseFlatJson returns: numbers and booleans as bare words, the
  // pixel type alone in quotes. A number printed as a string would therefore not match.
  auto description = [](int w, int h, int num, int den, int frames, const char* pixel, bool audio,
                        bool fields) {
    return Json{{"width", std::to_string(w)},
                {"height", std::to_string(h)},
                {"fps_numerator", std::to_string(num)},
                {"fps_denominator", std::to_string(den)},
                {"num_frames", std::to_string(frames)},
                {"pixel_type", Quoted(pixel)},
                {"has_audio", audio ? "true" : "false"},
                {"field_based", fields ? "true" : "false"}};
  };
  // --json stands before -e in some cases and last in another, and both must work. A pixel type
  // without a name of its own is expected in hexadecimal: 1610612744 is 0x60000008.
  const struct {
    std::vector<std::string> args;
    Json expected;
  } cases[] = {
      {{"info", "--json", "-e", "trelreadpic()"},
       description(70, 46, 10, 1, 1, "RGB32", false, false)},
      {{"info", "-e", "trelreadpic(" + Quoted(pic) + ")", "--json"},
       description(33, 21, 10, 1, 1, "RGB32", false, false)},
      {{"info", "--json", "-e", "trelreadanim(" + Quoted(anim) + ")"},
       description(8, 5, 10, 1, 3, "RGB32", false, false)},
      // YV12's number, audio and the field-based bit, which our sources never make.
      {{"info", "--json", "--plugin", kProbe, "-e",
        "probeclip(width=16, height=8, num=30000, den=1001, frames=7, pixel=1610612744, "
        "audio=48000, image=4)"},
       description(16, 8, 30000, 1001, 7, "0x60000008", true, true)},
  };
  for (const auto& c : cases) {
    const ChildResult r = Trel(c.args);
    SCOPED_TRACE(c.args.back());
    ASSERT_EQ(r.status, 0) << r.err;
    // A warning beside good JSON is a failure too.
    EXPECT_EQ(r.err, "");
    const auto json = ParseFlatJson(r.out);
    // Ends the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(json) << "not one flat JSON object: " << r.out;
    EXPECT_EQ(*json, c.expected);
  }
}

// Looks for fragments instead of the whole text, so the layout may change as long as the size, the
// rate and the full set of ffmpeg input options stay. Without a file name, trelreadpic() gives the
// same 70 x 46 clip at 10/1 that the JSON test expects.
TEST(TrelInfo, HumanFormGivesTheFfmpegLine) {
  const ChildResult r = Trel({"info", "-e", "trelreadpic()"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("70x46"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("10/1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ffmpeg -f rawvideo -pix_fmt bgra -s 70x46 -r 10/1 -i -"), std::string::npos)
      << r.out;
}

// Source and result both go through ReadWithLibrary, so the decoded pixels are compared and not
// the bytes of the files, which differ between the two formats.
TEST(TrelRender, PictureMatchesTheLibrarysReadOfTheSource) {
  for (const char* ext : {"png", "tif"}) {
    SCOPED_TRACE(ext);
    // A fresh folder for each extension, so that the listing below holds only the source and this
    // round's output.
    TempDir dir;
    const std::string src = dir.file("src.png");
    WritePicture(src, Pattern(41, 27, 5, /*with_alpha=*/true));
    const std::string out = std::string("out.") + ext;
    const ChildResult r =
        Trel({"render", "--quiet", "-o", dir.file(out), "-e", "trelreadpic(" + Quoted(src) + ")"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Entries also lists names that start with a dot, so a temporary file left behind would fail
    // this.
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"src.png", out}));
    EXPECT_TRUE(SamePixels(ReadWithLibrary(dir.file(out)), ReadWithLibrary(src))) << out;
  }
}

// Three renders of one script, each into a folder of its own, so that the listing shows exactly
// what that run wrote.
TEST(TrelRender, PatternNamesEveryFrameAndFramesPicksSome) {
  TempDir dir;
  const std::string anim = dir.file("anim.tif");
  std::vector<Picture> images;
  // Each image gets a different pattern number, so that a frame saved under the wrong name can be
  // told apart.
  for (int i = 0; i < 3; ++i) images.push_back(Pattern(12, 9, 10 + i, /*with_alpha=*/true));
  WriteImages(anim, images);
  const std::string script = WriteScript(dir, "anim.avs", "trelreadanim(" + Quoted(anim) + ")\n");

  TempDir all;
  ChildResult r = Trel({"render", "-o", all.file("f%03d.png"), script});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "progress shown off a terminal";
  EXPECT_EQ(Entries(all.path()), (std::set<std::string>{"f000.png", "f001.png", "f002.png"}));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(SamePixels(ReadWithLibrary(all.file("f00" + std::to_string(i) + ".png")),
                           ReadWithLibrary(anim, i)))
        << "frame " + std::to_string(i);

  // Options after the script, and relative names from the working folder.
  TempDir some;
  // Names carry the clip's frame numbers and do not count from 0 again: --frames 1-2 writes f1.png
  // and f2.png, and f2.png must hold the image at index 2.
  r = Trel({"render", script, "--frames", "1-2", "-o", "f%d.png"}, some.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Entries(some.path()), (std::set<std::string>{"f1.png", "f2.png"}));
  EXPECT_TRUE(SamePixels(ReadWithLibrary(some.file("f2.png")), ReadWithLibrary(anim, 2)))
      << "frame 2";

  // A pattern without a conversion is fine for one frame.
  TempDir one;
  r = Trel({"render", "--frames", "1", "-o", one.file("only.png"), script});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Entries(one.path()), (std::set<std::string>{"only.png"}));
  EXPECT_TRUE(SamePixels(ReadWithLibrary(one.file("only.png")), ReadWithLibrary(anim, 1)))
      << "frame 1";
}

// The stream has no header and nothing between frames, so two frames are simply two blocks end to
// end, here 6 x 5 x 4 = 120 bytes each.
TEST(TrelRaw, BytesAreTheLibrarysTopDownBgra) {
  TempDir dir;
  const std::string src = dir.file("src.png");
  WritePicture(src, Pattern(23, 17, 7, /*with_alpha=*/true));
  ChildResult r = Trel({"raw", "-e", "trelreadpic(" + Quoted(src) + ")"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both binary frames into the log on
  // a mismatch.
  EXPECT_TRUE(r.out == RawBytes(ReadWithLibrary(src)));

  const std::string anim = dir.file("anim.tif");
  std::vector<Picture> images;
  for (int i = 0; i < 4; ++i) images.push_back(Pattern(6, 5, 20 + i, /*with_alpha=*/true));
  WriteImages(anim, images);
  r = Trel({"raw", "--frames", "1-2", "-e", "trelreadanim(" + Quoted(anim) + ")"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == RawBytes(ReadWithLibrary(anim, 1)) + RawBytes(ReadWithLibrary(anim, 2)));
}

// The frame is 600 x 500 x 4 = 1,200,000 bytes, far more than a pipe holds by default, so trel
// still has data to write when head leaves after 1000.
TEST(TrelRaw, EndsQuietlyWhenTheReaderLeaves) {
  TempDir dir;
  const std::string big = dir.file("big.png");
  WritePicture(big, Pattern(600, 500, 1));
  const std::string script = WriteScript(dir, "big.avs", "trelreadpic(" + Quoted(big) + ")\n");
  // The shell takes the arguments after its command text as $0 and $1, so the paths need no
  // quoting of their own. The status is that of wc, the last in the pipeline; what shows that trel
  // ended quietly is the empty standard error.
  const ChildResult r =
      RunChild({"/bin/sh", "-c", "\"$0\" raw \"$1\" | head -c 1000 | wc -c", kTrel, script});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1000\n");
  EXPECT_EQ(r.err, "");
}

TEST(TrelErrors, ScriptErrorsCarryTheirLocation) {
  TempDir dir;
  const std::string script =
      WriteScript(dir, "bad.avs", "# the second line fails\ntrelreadpic(\"nope.png\")\n");
  // The system's text comes from strerror, so the expectation follows the C library's wording.
  const std::string nope = "Couldn't open picture!! \"nope.png\": unable to open image (" +
                           std::string(std::strerror(ENOENT)) + ")\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"info", "-e", "trelreadpic(\"nope.png\")"}, "trel: -e:1:1: " + nope},
      {{"info", script}, "trel: " + script + ":2:1: " + nope},
      {{"render", "-o", "x%d.png", script}, "trel: " + script + ":2:1: " + nope},
      {{"raw", script}, "trel: " + script + ":2:1: " + nope},
  };
  for (const auto& c : cases) {
    // Running in the temporary folder makes sure that nope.png is absent, and brings anything
    // render leaves into the listing checked at the end.
    const ChildResult r = Trel(c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"bad.avs"}));
}

// A script past 1 MiB is refused before it is read whole: a large file by
// its size, an endless device after 1 MiB and a byte.
TEST(TrelErrors, ScriptsPastOneMiBAreRefusedUnread) {
  TempDir dir;
  const std::string big = dir.file("big.avs");
  // truncate extends the short script to 64 MiB without writing the data. Its first line is still
  // a good script, so only the size can be the reason for the refusal.
  ASSERT_EQ(truncate(WriteScript(dir, "big.avs", "trelreadpic()\n").c_str(), 64 << 20), 0);
  for (const std::string& script : {big, std::string("/dev/zero")}) {
    // Started through ChildProcess for the time limit and the memory figure: a run that tried to
    // read /dev/zero to its end would never finish.
    const ChildResult r = ChildProcess({kTrel, "info", script}).Finish(60);
    EXPECT_FALSE(r.timed_out) << script;
    EXPECT_EQ(r.status, 1) << script;
    EXPECT_EQ(r.err, "trel: script \"" + script + "\" is larger than 1 MiB\n");
    // The big script alone is 64 MiB, so a peak below that shows it was not loaded whole.
    EXPECT_LT(r.max_rss_kb, 64 * 1024) << script;
  }
}

// The cases share one folder, which must hold the same two entries after each run, so a leftover
// is caught at the case that made it.
TEST(TrelErrors, FailedRunsExitOneAndLeaveNoFile) {
  TempDir dir;
  const std::string anim = dir.file("anim.tif");
  WriteImages(anim, {Pattern(4, 4, 1), Pattern(4, 4, 2), Pattern(4, 4, 3)});
  // The clip has frames 0 to 2. A range of 2-3 overlaps it and is still refused: a range must lie
  // inside the clip whole and is not cut to fit.
  const std::string clip = "trelreadanim(" + Quoted(anim) + ")";
  // A plain file where the output pattern wants a folder, so creating afile/o0.png fails even for
  // root.
  WriteScript(dir, "afile", "not a folder");
  // Only the start of each message is matched. For the plug-in that cannot be loaded, that is no
  // more than the "trel: " prefix.
  const struct {
    std::vector<std::string> args;
    std::string err_start;
  } cases[] = {
      {{"render", "--frames", "2-3", "-o", "o%d.png", "-e", clip},
       "trel: --frames 2-3 lies outside"},
      {{"render", "--frames", "7", "-o", "o.png", "-e", clip}, "trel: --frames 7 lies outside"},
      {{"raw", "--frames", "0-3", "-e", clip}, "trel: --frames 0-3 lies outside"},
      {{"render", "-o", "missing/o%d.png", "-e", clip},
       "trel: the folder \"missing\" does not exist\n"},
      {{"render", "-o", "missing/v.mkv", "-e", clip},
       "trel: the folder \"missing\" does not exist\n"},
      {{"render", "-o", "afile/o%d.png", "-e", clip}, "trel: cannot write \"afile/o0.png\""},
      {{"info", "no-such-script.avs"}, "trel: cannot read script \"no-such-script.avs\""},
      {{"info", "."}, "trel: cannot read script \".\": Is a directory"},
      {{"info", "--plugin", "/no/such/plugin.so", "-e", clip}, "trel: "},
      {{"raw", "--plugin", kProbe, "-e", "probeclip(pixel=1610612744)"},
       "trel: trel raw writes RGB32 and RGB64 clips only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ChildResult r = Trel(c.args, dir.path());
    // Status 1 is for a well-formed command that fails, against 2 for a wrong command line, so no
    // usage text belongs in its message.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.compare(0, c.err_start.size(), c.err_start), 0) << r.err;
    EXPECT_EQ(r.err.find("usage:"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"anim.tif", "afile"}));
  }

  if (geteuid() != 0) {  // root writes into read-only folders anyway
    TempDir locked;
    // Mode 0555 lets the folder be listed and entered but not written. The old mode is put back
    // straight after the run, before anything is checked.
    chmod(locked.path().c_str(), 0555);
    const ChildResult r = Trel({"render", "-o", locked.file("o.png"), "-e", "trelreadpic()"});
    chmod(locked.path().c_str(), 0755);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_TRUE(Entries(locked.path()).empty());
  }
}

// A file size limit stands in for a full disk: writes fail part way.
TEST(TrelErrors, WriteFailingPartWayLeavesNoFile) {
  TempDir dir;
  const std::string big = dir.file("big.png");
  WritePicture(big, Pattern(400, 300, 1));
  // The output has a folder apart from the source, so that it can be required to be empty at the
  // end.
  TempDir out;
  // With SIGXFSZ ignored, which exec preserves, a write past the limit fails with "File too large"
  // instead of killing the process. The limit of 8 blocks is only a few KiB. exec replaces the
  // shell, so the status seen is trel's own.
  const ChildResult r = RunChild(
      {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" render -o \"$1\" -e \"$2\"", kTrel,
       out.file("big.png"), "trelreadpic(" + Quoted(big) + ")"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "trel: cannot write \"" + out.file("big.png") + "\": File too large\n");
  EXPECT_TRUE(Entries(out.path()).empty());
}

// Frames 0 and 1 are finished before frame 2 throws, and they stay. failat refuses its frame and
// every later one, so neither p2.png nor p3.png can appear.
TEST(TrelErrors, ErrorAtFrameTimeKeepsTheFramesBefore) {
  TempDir dir;
  const std::string probe = "probeclip(width=5, height=3, frames=4, failat=2)";
  ChildResult r = Trel({"render", "--plugin", kProbe, "-o", "p%d.png", "-e", probe}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.compare(0, 6, "trel: "), 0) << r.err;
  EXPECT_NE(r.err.find("probeclip: frame 2 refused"), std::string::npos) << r.err;
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"p0.png", "p1.png"}));
  for (int n = 0; n < 2; ++n)
    EXPECT_TRUE(RawBytes(ReadWithLibrary(dir.file("p" + std::to_string(n) + ".png"))) ==
                ProbeBytes(5, 3, n))
        << "frame " << n;

  // Here the range starts at 1, so one good frame comes before the failure; only the status and
  // the message are checked.
  r = Trel({"raw", "--plugin", kProbe, "--frames", "1-3", "-e", probe});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("probeclip: frame 2 refused"), std::string::npos) << r.err;
}

// Workers split the frames n mod N; whatever N, the output is the same.
TEST(TrelJobs, AnyNumberOfWorkersGivesTheSameFramesInOrder) {
  TempDir dir;
  const std::string anim = dir.file("anim.tif");
  std::vector<Picture> images;
  for (int i = 0; i < 7; ++i) images.push_back(Pattern(9, 6, 40 + i, /*with_alpha=*/true));
  WriteImages(anim, images);
  const std::string script = "trelreadanim(" + Quoted(anim) + ")";
  std::string want;
  // Built once from frames 1 to 6 and compared for each number of workers, so a gap, a repeat or a
  // swapped pair shows as different bytes.
  for (int i = 1; i < 7; ++i) want += RawBytes(ReadWithLibrary(anim, i));

  // From one worker up to as many as there are frames. 0 is accepted as a count too and must give
  // the same bytes.
  for (const char* jobs : {"1", "2", "3", "6", "0"}) {
    const ChildResult r = Trel({"raw", "--jobs", jobs, "--frames", "1-6", "-e", script});
    ASSERT_EQ(r.status, 0) << "--jobs " << jobs << ": " << r.err;
    EXPECT_TRUE(r.out == want) << "--jobs " << jobs;
  }

  TempDir out;
  // Seven frames cannot be shared evenly among three workers, so the shares differ in size and no
  // frame may get lost at the end.
  const ChildResult r = Trel({"render", "--jobs", "3", "-o", out.file("f%d.png"), "-e", script});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Entries(out.path()).size(), 7u);
  for (int i = 0; i < 7; ++i)
    EXPECT_TRUE(SamePixels(ReadWithLibrary(out.file("f" + std::to_string(i) + ".png")), images[i]))
        << "frame " + std::to_string(i);
}

// A worker's frame goes out from where the worker made it: a frame that is a
// view into the middle of a larger one (rows apart by more than their
// width, starting past the buffer's start) arrives whole.
TEST(TrelJobs, FramesThatAreViewsArriveWhole) {
  // The view is 5 pixels wide in a frame of 9, so a row uses 20 bytes while rows lie at least 36
  // apart. Copying without regard to the pitch, or from the start of the buffer, would give other
  // bytes than these packed ones.
  std::string want;
  for (int n = 0; n < 7; ++n) want += ProbeBytes(5, 3, n);
  for (const char* jobs : {"1", "3"}) {
    const ChildResult r = Trel({"raw", "--jobs", jobs, "--plugin", kProbe, "-e",
                                "probeclip(width=5, height=3, frames=7, view=true)"});
    ASSERT_EQ(r.status, 0) << "--jobs " << jobs << ": " << r.err;
    EXPECT_TRUE(r.out == want) << "--jobs " << jobs;
  }
}

// A worker's script error, or a worker killed outright, ends the run with a
// clear message and status 1: no hang, no temporary file left behind.
TEST(TrelJobs, AFailingWorkerEndsTheRun) {
  struct Case {
    const char* clip;
    const char* message;
  };
  // failat throws a script error inside the worker, which can still report it. dieat raises
  // SIGKILL, signal 9, which leaves the worker no chance to say anything, so the message has to
  // come from another process.
  const Case cases[] = {
      {"probeclip(width=5, height=3, frames=9, failat=4)", "probeclip: frame 4 refused"},
      {"probeclip(width=5, height=3, frames=9, dieat=4)", "was killed by signal 9"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Temporary files of other runs in the same folder (another machine's,
    // whose writers may have the pids this run's workers get, or an older
    // trel's): a run removes only what it made itself.
    std::set<std::string> others;
    const int pid = static_cast<int>(getpid());
    // Process ids usually count upward, so the 1500 from the test's own onward are likely to
    // include those of its workers. With two names for each id, 3000 files are laid out.
    for (int p = pid; p < pid + 1500; ++p) {
      others.insert(".trel-0123456789abcdef-" + std::to_string(p) + "-Ab12Cd");
      others.insert(".trel-" + std::to_string(p) + "-Ab12Cd");
    }
    for (const std::string& name : others) std::ofstream(dir.file(name)) << "another run's";
    ChildResult r = Trel({"render", "--quiet", "--jobs", "3", "--plugin", kProbe, "-o",
                          dir.file("p%d.png"), "-e", c.clip});
    EXPECT_EQ(r.status, 1) << c.clip;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Only names with the temporary mark are gathered; finished pictures may be in the folder as
    // well and are not judged here.
    std::set<std::string> left;
    for (const std::string& name : Entries(dir.path()))
      if (name.find(".trel-") != std::string::npos) left.insert(name);
    EXPECT_TRUE(left == others) << "removed another run's files, or left its own: " << left.size()
                                << " temporary names for " << others.size();

    // The raw output must be frames 0 to 3 and nothing more, 4 x 60 = 240 bytes, even if another
    // worker has already made a later frame.
    r = Trel({"raw", "--jobs", "3", "--plugin", kProbe, "-e", c.clip});
    EXPECT_EQ(r.status, 1) << c.clip;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Frames before the failing one arrive whole and in order.
    EXPECT_EQ(r.out.compare(0, std::string::npos,
                            ProbeBytes(5, 3, 0) + ProbeBytes(5, 3, 1) + ProbeBytes(5, 3, 2) +
                                ProbeBytes(5, 3, 3)),
              0);
  }
}

// After an interrupted render, -n makes the frames that are missing and
// touches none that is there; -y replaces, the default refuses.
TEST(TrelResume, SkipExistingMakesOnlyTheMissingFrames) {
  const std::string probe = "probeclip(width=4, height=3, frames=10)";
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    // The files hold plain text and no picture, so their contents tell a frame that was kept from
    // one that was made again.
    for (const char* name : {"f0.png", "f1.png", "f4.png", "f9.png"})
      std::ofstream(dir.file(name)) << "there before";
    // Without -n, the refusal names it.
    ChildResult r = Trel(
        {"render", "--jobs", jobs, "--plugin", kProbe, "-o", dir.file("f%d.png"), "-e", probe});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("f0.png\" exists; give --overwrite (-y) to replace it, or "
                         "--skip-existing (-n) to keep the files there and make the rest\n"),
              std::string::npos)
        << r.err;
    // The refusal comes before any frame is made, so the four files are still all there is.
    EXPECT_EQ(Entries(dir.path()).size(), 4u);
    r = Trel({"render", "--jobs", jobs, "--plugin", kProbe, "-n", "-o", dir.file("f%d.png"), "-e",
              probe});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int n = 0; n < 10; ++n) {
      const std::string file = dir.file("f" + std::to_string(n) + ".png");
      if (n == 0 || n == 1 || n == 4 || n == 9)
        EXPECT_EQ(FileContents(file), "there before") << n;
      else
        EXPECT_TRUE(RawBytes(ReadWithLibrary(file)) == ProbeBytes(4, 3, n)) << n;
    }
    // Four kept and six made give ten; a temporary file left behind would be an eleventh.
    EXPECT_EQ(Entries(dir.path()).size(), 10u);
    // Nothing left to make is a run that makes nothing.
    r = Trel(
        {"render", "--plugin", kProbe, "--skip-existing", "-o", dir.file("f%d.png"), "-e", probe});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FileContents(dir.file("f4.png")), "there before");
  }
  // Video files are whole or absent: nothing to resume.
  const ChildResult r = Trel({"render", "-n", "-o", "a.mp4", "-e", "trelreadpic()"});
  // Refused for its options alone, hence 2 and not 1.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--skip-existing (-n) is for pictures"), std::string::npos) << r.err;
}

// A clip of 2^31 - 1 frames: the names are checked against the folder, not
// one by one, and with -y not at all; the run gets to its frames at once.
TEST(TrelResume, HugeRangesAreCheckedInBoundedTime) {
  // failat=2 is what ends these runs. Reaching that error shows that the check of the names is
  // over and that rendering has begun.
  const std::string probe = "probeclip(width=4, height=3, frames=2147483647, failat=2)";
  TempDir dir;
  // %010d pads to ten digits, so this is the name of frame 900, while f900.png matches no frame of
  // the pattern.
  std::ofstream(dir.file("f0000000900.png")) << "there before";
  std::ofstream(dir.file("f900.png")) << "another name";
  // Each option gets past frame 900's file in its own way: -y may replace it, -n keeps it, and a
  // range from 1000 does not include it. In that last case frame 1000 is the first to fail, so the
  // message is matched without its number.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-y"}, {"-n"}, {"--frames", "1000-"}}) {
    std::vector<std::string> args = {kTrel, "render", "--jobs", "1", "--plugin", kProbe};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-o", dir.file("f%010d.png"), "-e", probe});
    const ChildResult r = ChildProcess(args).Finish(30);
    ASSERT_FALSE(r.timed_out) << options[0];
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("probeclip: frame"), std::string::npos) << r.err;
  }
  // Made by the -y run and kept by the -n run, since frame 1 comes before the failure.
  EXPECT_TRUE(RawBytes(ReadWithLibrary(dir.file("f0000000001.png"))) == ProbeBytes(4, 3, 1));
  // Frames 0 and 1 are now in the folder from the runs above, so without an option the refusal
  // must name the lowest one, not frame 900's.
  const ChildResult r =
      ChildProcess({kTrel, "render", "--plugin", kProbe, "-o", dir.file("f%010d.png"), "-e", probe})
          .Finish(30);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\"" + dir.file("f0000000000.png") + "\" exists"), std::string::npos)
      << r.err;
  // Only the pattern's own names count: f900.png is not frame 900's.
  TempDir other;
  // This folder has no frames 0 and 1, so frame 900's is the first name already taken.
  std::ofstream(other.file("f0000000900.png")) << "there before";
  std::ofstream(other.file("f900.png")) << "another name";
  const ChildResult o = ChildProcess({kTrel, "render", "--plugin", kProbe, "-o",
                                      other.file("f%010d.png"), "-e", probe})
                            .Finish(30);
  ASSERT_FALSE(o.timed_out);
  EXPECT_NE(o.err.find("\"" + other.file("f0000000900.png") + "\" exists"), std::string::npos)
      << o.err;
}

// Frame 3 fails late, after other workers have made the frames after it:
// those go, so that the folder holds what one process would have left.
TEST(TrelJobs, AFailedRenderKeepsOnlyTheFramesBeforeTheFailure) {
  // One worker stops at frame 3 and never makes a later one, which sets the standard. With three,
  // the delay of 300 ms gives the others time to finish later frames, and failone lets those
  // succeed.
  for (const char* jobs : {"1", "3"}) {
    TempDir dir;
    const ChildResult r =
        Trel({"render", "--quiet", "--jobs", jobs, "--plugin", kProbe, "-o", dir.file("p%d.png"),
              "-e", "probeclip(width=5, height=3, frames=9, failat=3, failone=true, delay=300)"});
    EXPECT_EQ(r.status, 1) << jobs;
    EXPECT_NE(r.err.find("probeclip: frame 3 refused"), std::string::npos) << r.err;
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"p0.png", "p1.png", "p2.png"}))
        << "--jobs " << jobs;
  }
}

// The last case is wrong only once the clip's length is known, and it still counts as a usage
// error, with status 2 and nothing written.
TEST(TrelErrors, UsageErrorsExitTwoAndWriteNothing) {
  TempDir dir;
  // Among the rates, 4294967296 is 2^32, one more than a 32-bit unsigned numerator can hold.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate", "-e", "trelreadpic()"},
      {"info"},
      {"info", "--bogus", "-e", "trelreadpic()"},
      {"info", "a.avs", "-e", "trelreadpic()"},
      {"info", "a.avs", "b.avs"},
      {"info", "-e"},
      {"render", "-e", "trelreadpic()"},
      {"raw", "--json", "-e", "trelreadpic()"},
      {"info", "--frames", "0", "-e", "trelreadpic()"},
      {"info", "--jobs", "2", "-e", "trelreadpic()"},
      {"raw", "--jobs", "-1", "-e", "trelreadpic()"},
      {"raw", "--jobs", "two", "-e", "trelreadpic()"},
      {"render", "--frames", "1-x", "-o", "o%d.png", "-e", "trelreadpic()"},
      {"render", "--frames", "-", "-o", "o%d.png", "-e", "trelreadpic()"},
      {"render", "--frames", "1-2-3", "-o", "o%d.png", "-e", "trelreadpic()"},
      {"render", "--frames", "3-1", "-o", "o%d.png", "-e", "trelreadpic()"},
      {"render", "-o", "o%s.png", "-e", "trelreadpic()"},
      {"render", "-o", "o%d%d.png", "-e", "trelreadpic()"},
      // Conversions that pad with blanks.
      {"render", "-o", "o%4d.png", "-e", "trelreadpic()"},
      {"render", "-o", "o%-3d.png", "-e", "trelreadpic()"},
      {"render", "-o", "o% d.png", "-e", "trelreadpic()"},
      {"render", "-o", "o%0-3d.png", "-e", "trelreadpic()"},
      {"info", "--fps", "0", "-e", "trelreadpic()"},
      {"info", "--fps", "1/0", "-e", "trelreadpic()"},
      {"info", "--fps", "-24", "-e", "trelreadpic()"},
      {"info", "--fps", "24/1001/2", "-e", "trelreadpic()"},
      {"info", "--fps", "2.5.1", "-e", "trelreadpic()"},
      {"info", "--fps", "abc", "-e", "trelreadpic()"},
      {"info", "--fps", "4294967296", "-e", "trelreadpic()"},
      {"render", "-y", "-n", "-o", "o%d.png", "-e", "trelreadpic()"},
      {"raw", "-n", "-e", "trelreadpic()"},
      {"render", "-o", "noextension", "-e", "trelreadpic()"},
      {"render", "-o", "o.nosuchformat", "-e", "trelreadpic()"},
      // Pixels in a companion file that the temporary name would lose.
      {"render", "-o", "o%d.mpc", "-e", "trelreadpic()"},
      {"render", "-o", "o.MPC", "-e", "trelreadpic()"},
      // Three frames cannot share one name.
      {"render", "-o", "o.png", "--plugin", kProbe, "-e", "probeclip(frames=3)"},
  };
  for (const auto& args : cases) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    SCOPED_TRACE(line);
    const ChildResult r = Trel(args, dir.path());
    EXPECT_EQ(r.status, 2) << r.err;
    // One line of error, then where the options are: the command's own help
    // once the command is known.
    const std::string command =
        !args.empty() && (args[0] == "info" || args[0] == "render" || args[0] == "raw")
            ? args[0] + " "
            : "";
    EXPECT_EQ(r.err.compare(0, 6, "trel: "), 0) << r.err;
    // Two newlines mean the error and the hint; a wrapped message or a full usage text would add
    // more.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    // The newline at the start of the searched text puts the hint on a line of its own. For
    // "frobnicate" or no argument at all, command is empty and the hint names plain "trel --help".
    EXPECT_NE(r.err.find("\nrun \"trel " + command + "--help\" for the options\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Entries(dir.path()).empty());
  }
}

// Help that was asked for is a success: status 0 and an empty standard error. -h also wins over a
// command line that is not complete, as with render -o x.png, which names no script. An empty
// holds list checks the first words alone.
TEST(TrelUsage, HelpGoesToStandardOutputForTheCommandAsked) {
  const struct {
    std::vector<std::string> args;
    std::string start;
    std::vector<std::string> holds;
  } cases[] = {
      {{"--help"},
       "usage: trel COMMAND",
       {"trelreadpic([filename]s, [orient]b)", "trelreadanim([filename]s, [coalesce]b, [orient]b)",
        "trelreadseq([file]s, [start]i, [stop]i, [fps]i, [textmode]i, [posx]i, [posy]i,\n"
        "              [scan]b, [missing]s, [orient]b, [fit]s)",
        "start 0, stop 1500, fps 25", "trelmog(clip, [argva]s, [argvb]s, [argvc]s, [argvd]s)",
        "Script language:\n", "clip.f(x) means f(clip, x)", "  play "}},
      {{"-h"}, "usage: trel COMMAND", {}},
      {{"render", "--help"},
       "usage: trel render ",
       {"-o, --output PATTERN", "--skip-existing", "--fps N[/D]", "A- (A to the last)"}},
      {{"render", "-o", "x.png", "-h"}, "usage: trel render ", {}},
      {{"raw", "--help"}, "usage: trel raw ", {"--jobs N"}},
      {{"info", "--help"}, "usage: trel info ", {"--json", "--fps"}},
      {{"play", "--help"}, "usage: trel play ", {"--frames"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ChildResult r = Trel(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.compare(0, c.start.size(), c.start), 0) << r.out;
    for (const std::string& h : c.holds) EXPECT_NE(r.out.find(h), std::string::npos) << h;
    EXPECT_EQ(r.err, "");
  }
  // The overview's script language is five lines.
  const std::string help = Trel({"--help"}).out;
  const size_t language = help.find("Script language:\n");
  ASSERT_NE(language, std::string::npos);
  const std::string rest = help.substr(language);
  // Six newlines are the heading's own and one for each of the five lines, so nothing may follow
  // this section in the help.
  EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 6) << rest;
}

TEST(TrelFrames, OpenRangesRunToTheEnds) {
  const std::string probe = "probeclip(width=3, height=2, frames=6)";
  // Both ends are inclusive and the clip has frames 0 to 5: "4-" means 4 and 5, and "-5" is the
  // whole clip, its dash being an open start and not a sign.
  const struct {
    const char* frames;
    int first, last;
  } cases[] = {{"4-", 4, 5}, {"0-", 0, 5}, {"5-", 5, 5}, {"-1", 0, 1}, {"-5", 0, 5}};
  for (const auto& c : cases) {
    const ChildResult r =
        Trel({"raw", "--jobs", "1", "--plugin", kProbe, "--frames", c.frames, "-e", probe});
    ASSERT_EQ(r.status, 0) << c.frames << ": " << r.err;
    std::string want;
    for (int n = c.first; n <= c.last; ++n) want += ProbeBytes(3, 2, n);
    EXPECT_TRUE(r.out == want) << c.frames;
  }
  // An open end does not excuse the other one: both ranges name frame 6, one past the last. Only
  // the clip can tell, so the status is 1.
  for (const char* outside : {"6-", "-6"}) {
    const ChildResult r = Trel({"raw", "--plugin", kProbe, "--frames", outside, "-e", probe});
    EXPECT_EQ(r.status, 1) << outside;
    EXPECT_NE(r.err.find("lies outside the clip, whose frames are 0-5"), std::string::npos)
        << r.err;
  }
}

// The clip's own rate is 10/1, which no case expects, so an option that was ignored would show.
// Decimals close to a rate over 1001 become that fraction: 24000/1001 is 23.97602, so 23.976 and
// 23.98 both mean it. Others are reduced, 12.5 to 25/2 and 48/2 to 24/1.
TEST(TrelFps, RateIsTheClipsForTheOutput) {
  const struct {
    const char* fps;
    const char* num;
    const char* den;
  } cases[] = {
      {"24000/1001", "24000", "1001"},
      {"23.976", "24000", "1001"},
      {"23.98", "24000", "1001"},
      {"29.97", "30000", "1001"},
      {"59.94", "60000", "1001"},
      {"12.5", "25", "2"},
      {"25.0", "25", "1"},
      {"48/2", "24", "1"},
      {"30", "30", "1"},
      {"0.5", "1", "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fps);
    const ChildResult r = Trel({"info", "--json", "--fps", c.fps, "-e", "trelreadpic()"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto json = ParseFlatJson(r.out);
    ASSERT_TRUE(json) << r.out;
    // The parser returns numbers as they were written, so they are compared as text.
    EXPECT_EQ(json->at("fps_numerator"), c.num);
    EXPECT_EQ(json->at("fps_denominator"), c.den);
  }
  // The lines for people carry it, and the clip's own rate without it.
  const ChildResult r = Trel({"info", "--fps", "23.976", "-e", "trelreadpic()"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The exact fraction comes first, then its value rounded to three places.
  EXPECT_NE(r.out.find("fps:          24000/1001 (23.976 fps)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ffmpeg -f rawvideo -pix_fmt bgra -s 70x46 -r 24000/1001 -i -"),
            std::string::npos)
      << r.out;
  // The line for ffplay must carry the same rate as the one for ffmpeg, or the preview would run
  // at another speed.
  EXPECT_NE(r.out.find("| ffplay -f rawvideo -pixel_format bgra -video_size 70x46 -framerate "
                       "24000/1001 -i -\n"),
            std::string::npos)
      << r.out;
}

// Windows editors start a UTF-8 file with a byte-order mark.
TEST(TrelScripts, AByteOrderMarkIsPassedOver) {
  TempDir dir;
  // The mark's three bytes stand before the call and the line ends in CR LF, so both are met in
  // one script. The escape \xBF ends at the t, which is no hexadecimal digit.
  const std::string script = WriteScript(dir, "bom.trel", "\xEF\xBB\xBFtrelreadpic()\r\n");
  const ChildResult r = Trel({"info", "--json", script});
  ASSERT_EQ(r.status, 0) << r.err;
  // 70 is the width trelreadpic() gives without a file, so finding it shows that the call after
  // the mark was run.
  EXPECT_NE(r.out.find("\"width\": 70"), std::string::npos) << r.out;
}

}  // namespace
