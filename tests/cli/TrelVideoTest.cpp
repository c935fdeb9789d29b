// trel render into video files through ffmpeg, checked with ffprobe and by
// decoding back; the picture options (alpha, quality, numbering,
// overwriting); script arguments; the installed command; the README's GNU
// parallel recipe run for real.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FolderEntries.h"
#include "tests/support/LibraryCall.h"
#include "tests/support/Picture.h"
#include "tests/support/TempDir.h"

namespace {

// Runs the built trel program as a child process and judges it from outside, by exit status,
// output streams and the files it leaves. A typical test fills its own TempDir with small pictures
// and a short script, starts trel through Trel or Spawn, then reads the result back with ffprobe,
// ffmpeg or the image library. Expected pixels come from the source pictures or from the output of
// trel raw, so the video and picture paths are held to the same frames. Tests share only this path
// and keep their working files apart, so their order does not matter. Tests that depend on an
// outside program skip themselves, or skip the part concerned, when it is not installed.
const std::string kTrel = TREL_BUILD_DIR "/trel";

// The common way to run a program to its end, with 240 as the limit handed to Finish. The
// interruption test starts its own ChildProcess instead, because it has to signal trel while it is
// still running.
ChildResult Spawn(const std::vector<std::string>& argv, const std::string& cwd = "",
                  const std::vector<std::pair<std::string, std::string>>& env = {}) {
  ChildOptions options;
  options.cwd = cwd;
  options.env = env;
  options.own_group = true;
  return ChildProcess(argv, options).Finish(240);
}

// Takes the arguments by value because the program path is put in front of them. No shell is
// involved, so file names and inline scripts need no quoting here.
ChildResult Trel(std::vector<std::string> args, const std::string& cwd = "") {
  args.insert(args.begin(), kTrel);
  return Spawn(args, cwd);
}

// For what an argument list cannot express: pipes, redirections and the builtin "command -v". The
// line is split and expanded by the shell, so a caller must quote a name that holds spaces or
// quotes.
ChildResult Shell(const std::string& line, const std::string& cwd) {
  return Spawn({"/bin/sh", "-c", line}, cwd);
}

// The program's path on PATH, or empty.
std::string Which(const std::string& program) {
  // The answer ends in a newline, which would become part of the program name if it were passed on
  // to Spawn, so the text is cut at the first one.
  const ChildResult r = Shell("command -v " + program, "");
  return r.status == 0 ? r.out.substr(0, r.out.find('\n')) : std::string();
}

// Nothing is cached: each call starts a shell that searches the PATH of the test process.
bool Installed(const std::string& program) { return !Which(program).empty(); }

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link counts as existing too, and a test
  // that expects nothing at a path notices one.
  return lstat(path.c_str(), &st) == 0;
}

// Four different 32x24 pictures as a 24 fps sequence; the script's name.
std::string Sequence(const TempDir& dir) {
  // The index also seeds the pattern, so a frame that is repeated, lost or out of order changes
  // the pixels. The range "0, 3" in the script includes both ends and matches s0.png to s3.png.
  for (int i = 0; i < 4; ++i)
    WritePicture(dir.file("s" + std::to_string(i) + ".png"), Pattern(32, 24, i));
  const std::string script = dir.file("seq.trel");
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
  // script before trel is started on it.
  std::ofstream(script) << "trelreadseq(\"" << dir.file("s%d.png") << "\", 0, 3, fps=24)\n";
  return script;
}

// ffprobe's view of the first video stream: key=value lines.
std::map<std::string, std::string> Probe(const std::string& path) {
  // With -count_frames ffprobe decodes the stream, so nb_read_frames is a real count and not the
  // container's claim. The exit status is not looked at: a file that cannot be read gives no keys,
  // and the callers' comparisons then fail against empty strings.
  const ChildResult r = Spawn(
      {Which("ffprobe"), "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
       "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames:format=format_name",
       "-of", "default=noprint_wrappers=1", path});
  std::map<std::string, std::string> keys;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    // Splits at the first "=", so a value may hold further ones. Lines without "=" are passed
    // over.
    if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

// A macro, not a function, because GTEST_SKIP returns from the function it stands in, which has to
// be the test body. The stream is left open for the semicolon at the point of use.
#define NEED(program)      \
  if (!Installed(program)) \
  GTEST_SKIP() << program " is not installed; scripts/install-deps.sh test installs it"

TEST(TrelVideo, EachContainerHoldsEveryFrameAtTheClipsSizeAndRate) {
  NEED("ffprobe");
  TempDir dir;
  const std::string script = Sequence(dir);
  // No codec is given, so the name's extension alone decides. "a.MOV" checks that capitals work
  // like small letters. Matroska and WebM share one demuxer name, so for that pair only the codec
  // column tells a right choice from a wrong one.
  const struct {
    const char* name;
    const char* codec;
    const char* format;  // as ffprobe names the demuxer
  } cases[] = {{"a.mp4", "h264", "mov,mp4,m4a,3gp,3g2,mj2"},
               {"a.MOV", "h264", "mov,mp4,m4a,3gp,3g2,mj2"},
               {"a.mkv", "h264", "matroska,webm"},
               {"a.webm", "vp9", "matroska,webm"},
               {"a.avi", "ffv1", "avi"},
               {"a.mpg", "mpeg2video", "mpeg"}};
  for (const auto& c : cases) {
    const ChildResult r = Trel({"render", "--quiet", "-o", dir.file(c.name), script});
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    // Not const, because operator[] on a map inserts a missing key. A value ffprobe did not report
    // reads as an empty string and shows up as a plain mismatch.
    std::map<std::string, std::string> p = Probe(dir.file(c.name));
    EXPECT_EQ(p["codec_name"], c.codec) << c.name;
    EXPECT_EQ(p["format_name"], c.format) << c.name;
    EXPECT_EQ(p["width"], "32") << c.name;
    EXPECT_EQ(p["height"], "24") << c.name;
    EXPECT_EQ(p["r_frame_rate"], "24/1") << c.name;
    EXPECT_EQ(p["nb_read_frames"], "4") << c.name;
  }
  // The temporary files are gone.
  for (const std::string& name : Entries(dir.path())) EXPECT_NE(name[0], '.') << name;
}

TEST(TrelVideo, LosslessEncodeDecodesToTheRawBytesWithAnyNumberOfWorkers) {
  NEED("ffmpeg");
  TempDir dir;
  const std::string script = Sequence(dir);
  // Alpha too: the label box halves colour, a missing file gives A = 0.
  std::ofstream(script) << "trelreadseq(\"" << dir.file("s%d.png")
                        << "\", 0, 5, fps=24, textmode=1, posx=1, posy=1)\n";
  // The range runs to 5 while only s0 to s3 exist, so frames 4 and 5 are made without a file. That
  // would draw warnings, hence --no-warnings.
  const ChildResult raw = Trel({"raw", "--no-warnings", script});
  ASSERT_EQ(raw.status, 0) << raw.err;
  // Six frames of 32 x 24 pixels with 4 bytes each: 18432 bytes. A missing file still has to yield
  // a full frame, or the frames after it would shift.
  ASSERT_EQ(raw.out.size(), 6u * 32 * 24 * 4);
  for (const char* jobs : {"1", "3"}) {
    const std::string out = dir.file(std::string("j") + jobs + ".mkv");
    // FFV1 is lossless, and bgra keeps ffmpeg from converting to a YUV format, which would round
    // colours and drop alpha. Only with both can the decoded bytes equal the raw ones.
    const ChildResult r = Trel({"render", "--quiet", "--no-warnings", "--jobs", jobs, "--ffmpeg",
                                "-c:v ffv1 -pix_fmt bgra", "-o", out, script});
    ASSERT_EQ(r.status, 0) << r.err;
    const ChildResult decoded = Spawn(
        {Which("ffmpeg"), "-v", "error", "-i", out, "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    // Compared inside EXPECT_TRUE so that a failure prints the message and not thousands of binary
    // bytes.
    EXPECT_TRUE(decoded.out == raw.out) << "--jobs " << jobs << ": decoded frames differ";
  }
}

TEST(TrelVideo, FailuresSayWhyAndLeaveNoFile) {
  TempDir dir;
  const std::string script = Sequence(dir);
  // ffmpeg missing: a PATH of only the shell's tools.
  mkdir(dir.file("bin").c_str(), 0755);
  // The folder becomes the whole PATH of the next run: a shell can still be found there, ffmpeg
  // cannot. The folder has to exist before the link is made in it.
  symlink("/bin/sh", dir.file("bin/sh").c_str());
  ChildResult r =
      Spawn({kTrel, "render", "-o", dir.file("a.mp4"), script}, "", {{"PATH", dir.file("bin")}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ffmpeg is not installed"), std::string::npos) << r.err;
  // The error has to carry a full pipeline to run elsewhere, with the size and rate of this clip
  // (32x24, 24/1) and the default MP4 codec and pixel format filled in.
  EXPECT_NE(r.err.find(" raw " + script +
                       " | ffmpeg -f rawvideo -pix_fmt bgra -s 32x24 -r 24/1 -i - "
                       "-c:v libx264 -pix_fmt yuv420p " +
                       dir.file("a.mp4")),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(Exists(dir.file("a.mp4")));

  // ffmpeg's own error, and its failure is trel's.
  if (Installed("ffmpeg")) {
    // trel cannot know that the encoder does not exist, so this failure comes from ffmpeg after it
    // was started. Both trel's own summary and ffmpeg's text naming the encoder must reach
    // standard error.
    r = Trel({"render", "--ffmpeg", "-c:v no_such_encoder", "-o", dir.file("b.mp4"), script});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ffmpeg ended with status"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no_such_encoder"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir.file("b.mp4")));
  }

  // Neither a picture format nor a container; options that belong to the
  // other kind of output.
  const std::vector<std::vector<std::string>> refused = {
      {"-o", dir.file("c.notaformat")},
      {"-o", dir.file("c%d.notaformat")},
      {"--ffmpeg", "-c:v ffv1", "-o", dir.file("c%d.png")},
      {"--alpha", "drop", "-o", dir.file("c.mkv")},
      {"--quality", "50", "-o", dir.file("c.mp4")},
      {"--ffmpeg", "-c:v 'ffv1", "-o", dir.file("c.mkv")},
  };
  // Each set is a complete choice of output options, with the script added last. The final set
  // holds a quote that is never closed, which must be refused and not passed on half split.
  for (const auto& args : refused) {
    std::vector<std::string> argv = {"render"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(script);
    r = Trel(argv);
    // Status 2 stands for a command line that is refused, 1 for a run that was accepted and then
    // failed, as with the two ffmpeg cases above.
    EXPECT_EQ(r.status, 2) << args[1] << ": " << r.err;
    EXPECT_NE(r.err, "");
  }
  // Outputs in this test are named a, b or c and temporary files start with a dot, so anything
  // besides the folder, the script and the "s" sources is a leftover. A new case must not give its
  // output a name starting with "s".
  for (const std::string& name : Entries(dir.path()))
    EXPECT_TRUE(name == "bin" || name == "seq.trel" || name[0] == 's') << "left: " << name;
}

TEST(TrelVideo, FpsIsTheInputRateAndNoFrameIsLost) {
  NEED("ffprobe");
  TempDir dir;
  WritePicture(dir.file("p.png"), Pattern(32, 24, 2));
  // The file name has no number in it, so the same picture serves frames 0 to 47: 48 frames. The
  // script sets no rate, which leaves it to --fps.
  const std::string clip = "trelreadseq(\"" + dir.file("p.png") + "\", 0, 47)";
  // Read literally, 23.976 is 2997/125. The test wants it taken as the NTSC rate 24000/1001, the
  // same as the fraction.
  for (const char* fps : {"24000/1001", "23.976"}) {
    const std::string out = dir.file("a.mp4");
    // Both passes write a.mp4, so the second would be refused without -y.
    const ChildResult r = Trel({"render", "--quiet", "-y", "--fps", fps, "-o", out, "-e", clip});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> p = Probe(out);
    EXPECT_EQ(p["r_frame_rate"], "24000/1001") << fps;
    // Guards the place of the rate in the ffmpeg call. As an output option it would leave the raw
    // input at ffmpeg's default of 25 fps, and 48 frames, 1.92 seconds, would be resampled to
    // about 46.
    EXPECT_EQ(p["nb_read_frames"], "48") << fps;
  }
  // MPEG-2 carries the NTSC rates too.
  const ChildResult r =
      Trel({"render", "--quiet", "--fps", "30000/1001", "-o", dir.file("a.mpg"), "-e", clip});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> p = Probe(dir.file("a.mpg"));
  EXPECT_EQ(p["r_frame_rate"], "30000/1001");
  EXPECT_EQ(p["nb_read_frames"], "48");
}

// Words given with --ffmpeg go over the defaults: the pixel format every
// player takes stays unless they name their own, and so do the codec and
// -loglevel.
TEST(TrelVideo, FfmpegWordsKeepThePlayableDefaults) {
  NEED("ffprobe");
  TempDir dir;
  const std::string script = Sequence(dir);
  // The rows differ in how much they override: -crf and -q:v alone leave both codec and pixel
  // format to trel, -c:v libx265 replaces just the codec, and own.mkv replaces both. In filter.mkv
  // the format is named inside a filter, which must count as naming it; a default yuv420p added
  // after it would convert the picture again.
  const struct {
    const char* name;
    const char* words;
    const char* codec;
    const char* pixel_format;
  } cases[] = {
      {"crf.mp4", "-crf 18", "h264", "yuv420p"},
      {"x265.mp4", "-c:v libx265 -crf 26", "hevc", "yuv420p"},
      {"own.mkv", "-c:v libx264 -pix_fmt yuv444p", "h264", "yuv444p"},
      {"filter.mkv", "-vf format=yuv422p", "h264", "yuv422p"},
      {"ffv1.mkv", "-c:v ffv1 -pix_fmt bgra", "ffv1", "bgra"},
      {"crf.webm", "-crf 40", "vp9", "yuv420p"},
      {"q.mpg", "-q:v 5", "mpeg2video", "yuv420p"},
  };
  for (const auto& c : cases) {
    const ChildResult r =
        Trel({"render", "--quiet", "--ffmpeg", c.words, "-o", dir.file(c.name), script});
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    // --quiet is trel's option, so silence here also depends on the default -loglevel given to
    // ffmpeg still being in force next to the user's words.
    EXPECT_EQ(r.err, "") << c.name;
    std::map<std::string, std::string> p = Probe(dir.file(c.name));
    EXPECT_EQ(p["codec_name"], c.codec) << c.name;
    EXPECT_EQ(p["nb_read_frames"], "4") << c.name;
    EXPECT_EQ(p["pix_fmt"], c.pixel_format) << c.name;
  }
  // Their own -loglevel is ffmpeg's.
  const ChildResult r = Trel({"render", "--quiet", "--ffmpeg", "-loglevel info -crf 30", "-o",
                              dir.file("loud.mp4"), script});
  ASSERT_EQ(r.status, 0) << r.err;
  // ffmpeg prints "Output #0" at the info level and above. Finding it shows that the given level
  // won over the default one.
  EXPECT_NE(r.err.find("Output #0"), std::string::npos) << r.err;
}

// There is no skip for a missing ffmpeg in the first half: the test expects these refusals on a
// machine without it too, so the checks must come before trel looks for the program.
TEST(TrelVideo, RatesAndSizesTheEncoderCannotCarryAreRefused) {
  TempDir dir;
  WritePicture(dir.file("even.png"), Pattern(32, 24, 1));
  WritePicture(dir.file("odd.png"), Pattern(33, 25, 1));
  // MPEG video has a fixed table of frame rates, and 7 and 17 are not in it. yuv420p stores colour
  // at half width and half height, which 33x25 cannot give. The rows with --ffmpeg show that the
  // check follows the codec in effect: "-q:v 3" keeps the default codec and its limits, and
  // libx265 is named as HEVC whatever the container.
  const struct {
    const char* picture;
    std::vector<std::string> options;
    const char* name;
    const char* says;
  } cases[] = {
      {"even.png", {"--fps", "7"}, "a.mpg", "MPEG video cannot carry 7/1 fps"},
      {"even.png", {"--fps", "17"}, "a.m2v", "MPEG video cannot carry 17/1 fps"},
      {"even.png", {"--fps", "7", "--ffmpeg", "-q:v 3"}, "b.mpg", "cannot carry 7/1 fps"},
      {"odd.png",
       {},
       "a.mp4",
       "H.264 in yuv420p needs an even width and height, and the clip "
       "is 33x25"},
      {"odd.png", {"--ffmpeg", "-c:v libx265"}, "a.mkv", "HEVC in yuv420p needs an even width"},
      {"odd.png", {}, "a.wmv", "WMV needs an even width, and the clip is 33x25"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"render", "--quiet"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Added after the row's own options. One picture repeated for frames 0 to 3 is enough, since
    // only its size and the rate matter.
    args.insert(args.end(), {"-o", dir.file(c.name), "-e",
                             "trelreadseq(\"" + dir.file(c.picture) + "\", 0, 3)"});
    const ChildResult r = Trel(args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // The way out is named.
    EXPECT_NE(r.err.find("--ffmpeg"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir.file(c.name))) << c.name;
  }
  // Where the encoder can, it is not refused.
  if (Installed("ffprobe")) {
    // The counterpart, so that the checks do not grow too strict: odd sizes pass with other
    // codecs, and 7 fps passes outside MPEG. The odd MPEG file uses 25 because 7 would be refused
    // for its rate. Rates are written as fractions since the same text is given to --fps and
    // compared with ffprobe's answer.
    const struct {
      const char* picture;
      const char* name;
      const char* fps;
    } carried[] = {{"odd.png", "odd.webm", "7/1"},
                   {"odd.png", "odd.avi", "7/1"},
                   {"odd.png", "odd.mpg", "25/1"},
                   {"even.png", "seven.mkv", "7/1"}};
    for (const auto& c : carried) {
      const ChildResult r = Trel({"render", "--quiet", "--fps", c.fps, "-o", dir.file(c.name), "-e",
                                  "trelreadseq(\"" + dir.file(c.picture) + "\", 0, 3)"});
      ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
      std::map<std::string, std::string> p = Probe(dir.file(c.name));
      EXPECT_EQ(p["r_frame_rate"], c.fps) << c.name;
      EXPECT_EQ(p["nb_read_frames"], "4") << c.name;
      // The std::string makes this a comparison of text and not of pointers. A width of 33 shows
      // that the odd picture was not cropped or padded to an even size.
      EXPECT_EQ(p["width"], c.picture == std::string("odd.png") ? "33" : "32") << c.name;
    }
  }
}

// What trel shows on a terminal's standard error, its output going to
// /dev/null: run under script(1), which gives it a terminal.
std::string OnTerminal(const std::string& trel_args, const std::string& cwd) {
  // -q drops script's own start and end messages, -e passes on the exit status, and the typescript
  // goes to /dev/null. trel's standard output is redirected inside the quoted command, so what
  // script copies to its own output, and r.out holds, is standard error. The arguments sit inside
  // single quotes and must not contain any.
  const ChildResult r =
      Shell("script -qec '" + kTrel + " " + trel_args + " >/dev/null' /dev/null", cwd);
  return r.out;
}

TEST(TrelVideo, ProgressOnATerminalForRawAndVideoUnlessQuiet) {
  NEED("ffmpeg");
  if (!Installed("script")) GTEST_SKIP() << "script(1) is not installed";
  TempDir dir;
  const std::string script = Sequence(dir);
  // Each line is run twice, once with --quiet, and both render lines write a.mkv, so they need -y.
  // The three lines cover raw output, a single process and two workers.
  for (const std::string& args :
       {"raw " + script, "render -y -o " + dir.file("a.mkv") + " " + script,
        "render -y --jobs 2 -o " + dir.file("a.mkv") + " " + script}) {
    EXPECT_NE(OnTerminal(args, dir.path()).find("4/4 frames"), std::string::npos) << args;
    // The option goes in front of the command word here, while other tests place it after, so both
    // positions are exercised.
    const std::string quiet = OnTerminal("--quiet " + args, dir.path());
    EXPECT_EQ(quiet.find("frames"), std::string::npos) << args << ": " << quiet;
  }
}

// A warning on a terminal starts on a line of its own, never glued to the
// progress line drawn before it.
TEST(TrelVideo, WarningsClearTheProgressLine) {
  if (!Installed("script")) GTEST_SKIP() << "script(1) is not installed";
  TempDir dir;
  Sequence(dir);
  // s4.png and s5.png do not exist. Their warnings therefore come after frames 0 to 3 were made,
  // when a progress line can already be on the screen. The name is relative, so trel has to run in
  // this folder.
  std::ofstream(dir.file("gap.trel")) << "trelreadseq(\"s%d.png\", 0, 5)\n";
  for (const char* jobs : {"1", "2"}) {
    const std::string shown =
        OnTerminal(std::string("raw --jobs ") + jobs + " gap.trel", dir.path());
    const size_t at = shown.find("trelreadseq: frame ");
    ASSERT_NE(at, std::string::npos) << shown;
    // Without any progress text the check below would prove nothing, so its presence is required
    // first.
    ASSERT_NE(shown.find("frames"), std::string::npos) << shown;
    // Three starts are accepted: the very beginning, after a newline, or after the four bytes
    // carriage return, ESC, "[" and "K", which go back to the line's start and erase it. The test
    // at >= 4 keeps at - 4 from wrapping round.
    const bool own_line =
        at == 0 || shown[at - 1] == '\n' || (at >= 4 && shown.compare(at - 4, 4, "\r\033[K") == 0);
    EXPECT_TRUE(own_line) << "--jobs " << jobs << ": " << shown;
  }
}

TEST(TrelVideo, InterruptedRunLeavesNothing) {
  NEED("ffmpeg");
  TempDir dir;
  WritePicture(dir.file("p.png"), Pattern(64, 48, 1));
  // Slow enough to be caught in the middle.
  const std::string script = dir.file("slow.trel");
  // 100001 blurred frames, far more than can be finished before the signal arrives.
  std::ofstream(script) << "trelreadseq(\"" << dir.file("p.png")
                        << "\", 0, 100000).trelmog(\"-blur\", \"0x3\")\n";
  // Ctrl-C reaches the whole group, ffmpeg included; kill reaches trel
  // alone.
  for (const auto& [jobs, target_group, signal] :
       {std::tuple("1", true, SIGINT), std::tuple("2", false, SIGTERM)}) {
    ChildOptions options;
    // Makes the child the leader of a new group, so that its pid can name the group in kill.
    // Without it the negative pid would not address trel and its children.
    options.own_group = true;
    ChildProcess trel({kTrel, "render", "--quiet", "--jobs", jobs, "-o", dir.file("v.mkv"), script},
                      options);
    // Until ffmpeg's temporary file is there, and a moment of frames.
    bool started = false;
    // Polls every 25 ms, at most 400 times, so it gives up after about ten seconds. A fixed sleep
    // would be too short on a loaded machine or waste time on a fast one.
    for (int tries = 0; tries < 400 && !started; ++tries) {
      usleep(25000);
      for (const std::string& name : Entries(dir.path())) started = started || name[0] == '.';
    }
    ASSERT_TRUE(started) << "no temporary file appeared";
    // The file appears when ffmpeg opens its output. Half a second more lets frames flow, so the
    // signal lands in the middle of the work and not at its start.
    usleep(500000);
    // A negative pid signals the whole process group, a positive one a single process. In the
    // second case nothing else is told to stop, so trel itself has to end ffmpeg and its workers.
    kill(target_group ? -trel.pid() : trel.pid(), signal);
    const ChildResult r = trel.Finish(60);
    EXPECT_FALSE(r.timed_out);
    EXPECT_NE(r.status, 0);
    // Compares the whole folder, so a half-written v.mkv and a temporary file are both caught. The
    // next pass relies on this as well: a dot file left behind would end its wait at once.
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"p.png", "slow.trel"}))
        << "--jobs " << jobs;
  }
}

TEST(TrelVideo, InfoPrintsALineThatRunsAsPrinted) {
  NEED("ffprobe");
  TempDir dir;
  Sequence(dir);
  // A name a shell would split, run from its folder as a user would.
  std::ofstream(dir.file("my shots.trel")) << "trelreadseq(\"s%d.png\", 0, 3, fps=24)\n";
  const ChildResult info = Trel({"info", "my shots.trel"}, dir.path());
  ASSERT_EQ(info.status, 0) << info.err;
  // The line starts with the full path of the program under test, so running it needs no trel on
  // PATH.
  const size_t at = info.out.find(kTrel + " raw ");
  ASSERT_NE(at, std::string::npos) << info.out;
  const std::string line = info.out.substr(at, info.out.find('\n', at) - at);
  const ChildResult run = Shell(line, dir.path());
  ASSERT_EQ(run.status, 0) << line << "\n" << run.err;
  // The printed line chooses the output name from the script's name, "my shots.trel" to "my
  // shots.mp4". Both hold a space, so the file exists under this name only if each was quoted.
  std::map<std::string, std::string> p = Probe(dir.file("my shots.mp4"));
  EXPECT_EQ(p["nb_read_frames"], "4") << line;
  EXPECT_EQ(p["width"], "32");

  // An inline script comes back quoted.
  const ChildResult inline_info = Trel({"info", "-e", "trelreadpic(\"s1.png\")"}, dir.path());
  // The script contains double quotes and parentheses, so single quotes are needed to bring it
  // through a shell unchanged.
  EXPECT_NE(inline_info.out.find(" raw -e 'trelreadpic(\"s1.png\")' | ffmpeg "), std::string::npos)
      << inline_info.out;
}

// The ffplay line trel info prints, run as printed under SDL's dummy
// driver (no window needed) with showinfo to count the frames ffplay shows.
TEST(TrelPlay, InfoPrintsAnFfplayLineThatPlays) {
  NEED("ffplay");
  TempDir dir;
  Sequence(dir);
  std::ofstream(dir.file("shots.trel")) << "trelreadseq(\"s%d.png\", 0, 3, fps=24)\n";
  // 50 differs from the 24 in the script, so the printed rate tells whether --fps took effect.
  const ChildResult info = Trel({"info", "--fps", "50", "shots.trel"}, dir.path());
  ASSERT_EQ(info.status, 0) << info.err;
  const size_t at = info.out.find("into ffplay:  ");
  ASSERT_NE(at, std::string::npos) << info.out;
  // 14 is the length of "into ffplay:  " with its two spaces, so the line begins at the command
  // itself.
  std::string line = info.out.substr(at + 14, info.out.find('\n', at) - at - 14);
  EXPECT_NE(line.find(" raw shots.trel | ffplay -f rawvideo -pixel_format bgra -video_size 32x24 "
                      "-framerate 50/1 -i -"),
            std::string::npos)
      << line;
  // 9 is the length of "| ffplay ", which puts the extra options directly behind the program name
  // and in front of the printed ones.
  const size_t ffplay = line.find("| ffplay ") + 9;
  // Without a sound track ffplay times by the clock and drops frames that
  // come late, which a loaded machine makes them.
  line.insert(ffplay, "-autoexit -noframedrop -hide_banner -loglevel info -vf showinfo ");
  // -autoexit, added above, ends ffplay after the last frame. Without it the run would go on until
  // the time limit.
  const ChildResult run =
      Spawn({"/bin/sh", "-c", line}, dir.path(), {{"SDL_VIDEODRIVER", "dummy"}});
  EXPECT_EQ(run.status, 0) << line << "\n" << run.err;
  size_t shown = 0;
  // showinfo logs one pts_time for each frame that passes through it, so counting them counts the
  // frames.
  for (size_t p = run.err.find("pts_time:"); p != std::string::npos;
       p = run.err.find("pts_time:", p + 1))
    ++shown;
  EXPECT_EQ(shown, 4u) << run.err;
  // At 50 fps the four frames fall at 0, 0.02, 0.04 and 0.06 seconds; at the script's 24 the last
  // would be at 0.125. The space after the number keeps longer values such as 0.0625 from
  // matching.
  EXPECT_NE(run.err.find("pts_time:0.06 "), std::string::npos) << "the rate is not 50: " << run.err;
}

TEST(TrelPlay, PlayStartsFfplayAndReportsItsFailure) {
  NEED("ffplay");
  TempDir dir;
  const std::string script = Sequence(dir);
  // "1-" is a range without an end, so frames 1 to 3 are played. No option to close the player is
  // given, so trel play has to see to it that ffplay ends by itself.
  ChildResult r = Spawn({kTrel, "play", "--frames", "1-", "--fps", "60", script}, "",
                        {{"SDL_VIDEODRIVER", "dummy"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // No display: ffplay's own words, and a failed run.
  r = Spawn({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", kTrel, "play", script}, "",
            {{"SDL_VIDEODRIVER", "x11"}});
  // env -u takes both display variables away from the child, so the x11 driver asked for cannot
  // open a display. ffplay's failure has to become status 1 with its own message kept.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Could not initialize SDL"), std::string::npos) << r.err;
  // No ffplay: the line to run instead.
  mkdir(dir.file("bin").c_str(), 0755);
  // The folder stays empty here, with no shell in it. trel itself is started by its path and does
  // not depend on PATH.
  r = Spawn({kTrel, "play", script}, "", {{"PATH", dir.file("bin")}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ffplay is not installed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" raw " + script + " | ffplay -f rawvideo"), std::string::npos) << r.err;
}

// Whether the library reads an alpha channel from the file.
bool HasAlpha(const std::string& path) {
  LibraryCall lib;
  return lib.Read(path)->matte != MagickFalse;
}

TEST(TrelPictures, AlphaOnlyWhereAPixelNeedsItUnlessToldOtherwise) {
  TempDir dir;
  WritePicture(dir.file("p0.png"), Pattern(24, 16, 3));
  // Frame 0 opaque, frame 1 black with A = 0 (no file) under a label.
  const std::string script = dir.file("a.trel");
  std::ofstream(script) << "trelreadseq(\"" << dir.file("p%d.png") << "\", 0, 1, textmode=1)\n";
  const ChildResult raw = Trel({"raw", "--no-warnings", script});
  ASSERT_EQ(raw.status, 0) << raw.err;
  // The defaults decide per frame: frame 0 gets no alpha and frame 1 does, within one run. "drop"
  // and "keep" apply the same answer to both.
  const struct {
    const char* alpha;  // null: the default
    bool opaque_has_alpha, clear_has_alpha;
  } cases[] = {{nullptr, false, true}, {"drop", false, false}, {"keep", true, true}};
  for (const char* ext : {"png", "tif", "tga"}) {
    for (const auto& c : cases) {
      // Puts the option and the format in the name, such as "drop-tga1.tga", so that no case meets
      // the files of another and is refused for overwriting.
      const std::string stem = std::string(c.alpha ? c.alpha : "auto") + "-" + ext;
      std::vector<std::string> args = {"render", "--quiet", "--no-warnings", "-o",
                                       dir.file(stem + "%d." + ext)};
      if (c.alpha) args.insert(args.end(), {"--alpha", c.alpha});
      args.push_back(script);
      const ChildResult r = Trel(args);
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string opaque = dir.file(stem + "0." + ext), clear = dir.file(stem + "1." + ext);
      EXPECT_EQ(HasAlpha(opaque), c.opaque_has_alpha) << opaque;
      EXPECT_EQ(HasAlpha(clear), c.clear_has_alpha) << clear;
      // Colours are the frame's whatever alpha does; alpha is the frame's
      // or 255.
      for (const auto& [file, n, has_alpha] :
           {std::tuple(opaque, 0, c.opaque_has_alpha), std::tuple(clear, 1, c.clear_has_alpha)}) {
        const Picture got = ReadWithLibrary(file);
        ASSERT_EQ(got.bgra.size(), raw.out.size() / 2);
        // raw.out holds both frames back to back, 24 x 16 x 4 = 1536 bytes each, so frame n starts
        // at n * 1536.
        const uint8_t* frame =
            reinterpret_cast<const uint8_t*>(raw.out.data()) + n * got.bgra.size();
        // Bytes run B, G, R, A, so i % 4 == 3 picks alpha. It is expected to be 255 where the file
        // has no channel; colour bytes are compared with the raw frame in each case, which would
        // reveal colours being blended or cleared along with alpha.
        for (size_t i = 0; i < got.bgra.size(); ++i)
          ASSERT_EQ(got.bgra[i], i % 4 == 3 && !has_alpha ? 255 : frame[i])
              << file << " byte " << i;
      }
      // Without alpha the label shows: its first glyph pixels are light red.
      const Picture got = ReadWithLibrary(clear);
      int red = 0;
      for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 8; ++x) {
          const uint8_t* px = got.at(x, y);
          // The order is blue, green, red, so 128, 128, 255 is the light red. The comparison adds
          // 1 for a matching pixel, and one match in the 8 x 11 corner is enough.
          red += px[0] == 128 && px[1] == 128 && px[2] == 255;
        }
      EXPECT_GT(red, 0) << clear;
    }
  }
}

// The data of a PNG's IDAT chunks, inflated.
std::string Inflated(const std::string& png) {
  std::string data;
  // Starts behind the 8-byte PNG signature. A chunk is a 4-byte length, a 4-byte type, the data
  // and a 4-byte checksum, so the step is 12 plus the length, and at least 12 bytes must remain to
  // read one.
  for (size_t at = 8; at + 12 <= png.size();) {
    // Goes through uint8_t first because char may be signed: a byte of 0x80 or more would
    // otherwise be sign-extended and fill the upper bits of the length.
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(png[i])); };
    const uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    // The IDAT chunks together form one zlib stream that may be cut anywhere, so they are joined
    // before inflating.
    if (png.compare(at + 4, 4, "IDAT") == 0) data += png.substr(at + 8, length);
    at += 12 + length;
  }
  // Room for 1 MiB, ample for the 9264 bytes of the picture tested. Data that does not fit or is
  // damaged gives an empty string, which the caller's size check turns into a failure.
  std::string out(1 << 20, '\0');
  // Holds the room available before the call and the number of bytes written after it.
  uLongf size = out.size();
  if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &size,
                 reinterpret_cast<const Bytef*>(data.data()), data.size()) != Z_OK)
    return "";
  out.resize(size);
  return out;
}

TEST(TrelPictures, QualityChangesTheEncodingNotThePixels) {
  TempDir dir;
  WritePicture(dir.file("p.png"), Pattern(64, 48, 5));
  const std::string script = "trelreadpic(\"" + dir.file("p.png") + "\")";
  for (const char* q : {"", "10", "55", "95"}) {
    std::vector<std::string> args = {"render", "-o", dir.file(std::string("q") + q + ".png"), "-e",
                                     script};
    // Inserted behind "render". The empty string stands for a run without the option, whose file
    // is q.png.
    if (*q) args.insert(args.begin() + 1, {"--quality", q});
    ASSERT_EQ(Trel(args).status, 0) << q;
  }
  const Picture source = ReadWithLibrary(dir.file("p.png"));
  // The zlib stream names its level class in the top bits of its second
  // byte: 0 for levels 0-1, 1 for 2-5, 2 for 6, 3 for 7-9. The tens digit
  // is the level. Without a quality, zlib's run-length strategy, which
  // names the fastest class.
  const std::map<std::string, int> level_class = {
      {"q.png", 0}, {"q10.png", 0}, {"q55.png", 1}, {"q95.png", 3}};
  for (const auto& [name, expected] : level_class) {
    EXPECT_TRUE(ReadWithLibrary(dir.file(name)).bgra == source.bgra) << name;
    const std::string png = FileContents(dir.file(name));
    const size_t idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos) << name;
    // The four letters are followed by the zlib header's two bytes, so idat + 5 is the second.
    // Shifting by 6 leaves its top two bits: 0xDA, for example, gives 3.
    EXPECT_EQ(static_cast<uint8_t>(png[idat + 5]) >> 6, expected) << name;
  }
  // Without a quality, every row of the RGB picture has the Up filter.
  const std::string rows = Inflated(FileContents(dir.file("q.png")));
  // A row is one filter byte and 64 pixels of 3 bytes, 193 in all, and 48 rows make 9264. An alpha
  // channel or a palette would change this size.
  ASSERT_EQ(rows.size(), (1 + 64 * 3) * 48u);
  // The filter byte leads each row, at multiples of 193, and 2 is the PNG code for Up.
  for (size_t y = 0; y < 48; ++y) EXPECT_EQ(rows[y * (1 + 64 * 3)], 2) << "row " << y;
  // Zero is outside the accepted range and refused as a usage error, not taken as "no quality
  // given".
  EXPECT_EQ(Trel({"render", "--quality", "0", "-o", dir.file("z.png"), "-e", script}).status, 2);
}

// JPEG: the library's quality for a picture without one of its own (92),
// at 4:2:0 unless --chroma says otherwise; --quality still chooses.
TEST(TrelPictures, JpegChromaAndQuality) {
  TempDir dir;
  // A picture built into the library, with no JPEG quality of its own to be carried over, so the
  // default of 92 shows.
  const std::string script = "trelreadpic(\"magick:rose\")";
  const struct {
    std::vector<std::string> options;
    // Horizontal by vertical sampling factors for luma and the two chroma channels. Chroma at 1x1
    // against luma at 2x2 is halved both ways (4:2:0), against 2x1 in width only (4:2:2), and
    // against 1x1 not at all.
    const char* sampling;
    size_t quality;
  } cases[] = {
      {{}, "2x2,1x1,1x1", 92},
      {{"--chroma", "420"}, "2x2,1x1,1x1", 92},
      {{"--chroma", "422"}, "2x1,1x1,1x1", 92},
      {{"--chroma", "444"}, "1x1,1x1,1x1", 92},
      {{"--quality", "95"}, "2x2,1x1,1x1", 95},
      {{"--quality", "60", "--chroma", "444"}, "1x1,1x1,1x1", 60},
  };
  int k = 0;
  for (const auto& c : cases) {
    const std::string out = dir.file("c" + std::to_string(k++) + ".jpg");
    std::vector<std::string> args = {"render", "-o", out, "-e", script};
    args.insert(args.begin() + 1, c.options.begin(), c.options.end());
    const ChildResult r = Trel(args);
    ASSERT_EQ(r.status, 0) << r.err;
    LibraryCall lib;
    const Image* image = lib.Read(out);
    ASSERT_NE(image, nullptr) << out;
    const char* sampling = GetImageProperty(image, "jpeg:sampling-factor");
    // A missing property is a null pointer; it is compared as an empty string so the failure
    // message stays readable.
    EXPECT_STREQ(sampling ? sampling : "", c.sampling) << out;
    EXPECT_EQ(image->quality, c.quality) << out;
  }
  // WebP's lossy pictures are 4:2:0 only; other formats have no chroma to set.
  EXPECT_EQ(Trel({"render", "--chroma", "420", "-o", dir.file("w.webp"), "-e", script}).status, 0);
  // Whether --chroma is accepted depends on both the value and the output format: 420 passes for
  // WebP, while 444 does not, PNG and video take none, and 411 is no known value even for JPEG.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } refused[] = {
      {{"--chroma", "444", "-o", dir.file("w.webp")}, "WebP pictures keep chroma at 4:2:0 only"},
      {{"--chroma", "420", "-o", dir.file("p.png")}, "--chroma is for JPEG and WebP pictures"},
      {{"--chroma", "411", "-o", dir.file("p.jpg")}, "--chroma takes 420, 422 or 444, not \"411\""},
      {{"--chroma", "420", "-o", dir.file("v.mp4")}, "--alpha, --quality and --chroma are for"},
  };
  for (const auto& c : refused) {
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-e", script});
    const ChildResult r = Trel(args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(Exists(dir.file("p.png")));
}

TEST(TrelPictures, ExistingFilesAreRefusedBeforeAnyFrameUnlessOverwriteIsGiven) {
  TempDir dir;
  const std::string script = Sequence(dir);
  // This is the third of the four outputs. A check made only when each file is written would
  // already have produced f0.png and f1.png.
  std::ofstream(dir.file("f2.png")) << "keep me";
  ChildResult r = Trel({"render", "--quiet", "-o", dir.file("f%d.png"), script});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\"" + dir.file("f2.png") + "\" exists; give --overwrite (-y)"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(Exists(dir.file("f0.png"))) << "a frame was made before the refusal";
  EXPECT_EQ(FileContents(dir.file("f2.png")), "keep me");
  // The long and the short spelling must act alike. By the second pass the four files from the
  // first are in the way as well, and two workers write them.
  for (const char* flag : {"-y", "--overwrite"}) {
    r = Trel({"render", "--quiet", flag, "--jobs", "2", "-o", dir.file("f%d.png"), script});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadWithLibrary(dir.file("f2.png")).bgra ==
                ReadWithLibrary(dir.file("s2.png")).bgra);
  }
  if (Installed("ffmpeg")) {
    // A video has one output file, but the rule is the same: refused with the old content intact,
    // then replaced with -y.
    std::ofstream(dir.file("v.mkv")) << "keep me";
    EXPECT_EQ(Trel({"render", "--quiet", "-o", dir.file("v.mkv"), script}).status, 1);
    EXPECT_EQ(FileContents(dir.file("v.mkv")), "keep me");
    EXPECT_EQ(Trel({"render", "--quiet", "-y", "-o", dir.file("v.mkv"), script}).status, 0);
    EXPECT_NE(FileContents(dir.file("v.mkv")), "keep me");
  }
}

TEST(TrelPictures, StartNumberShiftsTheFileNumbers) {
  TempDir dir;
  const std::string script = Sequence(dir);
  const ChildResult r = Trel({"render", "--quiet", "--frames", "1-2", "--start-number", "100", "-o",
                              dir.file("n%d.png"), script});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadWithLibrary(dir.file("n101.png")).bgra ==
              ReadWithLibrary(dir.file("s1.png")).bgra);
  EXPECT_TRUE(ReadWithLibrary(dir.file("n102.png")).bgra ==
              ReadWithLibrary(dir.file("s2.png")).bgra);
  // The start number is added to the frame number, it is not the number of the first file: frame 1
  // becomes 100 + 1. n100.png would belong to frame 0, which --frames left out, and n1.png would
  // mean the shift was ignored.
  EXPECT_FALSE(Exists(dir.file("n100.png")));
  EXPECT_FALSE(Exists(dir.file("n1.png")));
}

TEST(TrelArguments, ArgPresetsIntegersAndStrings) {
  TempDir dir;
  Sequence(dir);
  // pattern, first and rate are not set in the script, so it runs only if --arg defined them
  // beforehand.
  const std::string text = "trelreadseq(pattern, first, 1, fps=rate)";
  ChildResult r = Trel({"info", "--json", "--arg", "pattern=" + dir.file("s%d.png"), "--arg",
                        "first=-2", "--arg", "rate=30", "-e", text});
  // -2 counts as an integer: files -2 to 1 are four frames.
  ASSERT_EQ(r.status, 0) << r.err;
  // The integers -2, -1, 0 and 1. Were "-2" taken as a string, the call would fail on its type, as
  // the next case does.
  EXPECT_NE(r.out.find("\"num_frames\": 4"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"fps_numerator\": 30,"), std::string::npos) << r.out;
  // A value that is not an integer is a string, even when it looks close.
  r = Trel({"info", "--arg", "pattern=" + dir.file("s%d.png"), "--arg", "last_file=2x", "-e",
            "trelreadseq(pattern, 0, last_file)"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\"stop\" expects an integer, got a string"), std::string::npos) << r.err;
  // Workers see the same variables.
  r = Trel(
      {"raw", "--jobs", "2", "--arg", "p=" + dir.file("s%d.png"), "-e", "trelreadseq(p, 0, 3)"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Four frames of 32 x 24 x 4 = 3072 bytes. A worker without the variable p could not evaluate
  // the script and its frames would be absent.
  EXPECT_EQ(r.out.size(), 4u * 32 * 24 * 4);
  // In turn: no "=", an empty name, a name starting with a digit, and one with a hyphen. These are
  // usage errors, status 2, and not script errors.
  for (const char* bad : {"noequals", "=1", "1x=2", "a-b=3"})
    EXPECT_EQ(Trel({"info", "--arg", bad, "-e", "trelreadpic()"}).status, 2) << bad;
}

TEST(TrelArguments, VersionNamesTrelAndTheLibrary) {
  const ChildResult r = Trel({"--version"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out.compare(0, 5, "trel "), 0) << r.out;
  // The leading newline requires the library's name to start a line of its own, below trel's.
  EXPECT_NE(r.out.find("\nImageMagick 6."), std::string::npos) << r.out;
}

TEST(TrelInstall, InstalledCommandFindsItsPlugin) {
  TempDir dir;
  const std::string prefix = dir.file("prefix");
  // Installs from the finished build into a prefix inside the temporary folder, so nothing outside
  // it is written.
  ChildResult r = Spawn({TREL_CMAKE, "--install", TREL_BUILD_DIR, "--prefix", prefix});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_TRUE(Exists(prefix + "/bin/trel"));
  ASSERT_TRUE(Exists(prefix + "/lib/trel/libtrel.so"));
  // The manual page, which man renders without a warning.
  const std::string page = prefix + "/share/man/man1/trel.1";
  ASSERT_TRUE(Exists(page));
  if (Installed("man")) {
    // -l formats the given file without searching the manual path. MANPAGER=cat avoids a pager
    // waiting for keys, and a fixed width keeps line breaks, and with them the phrases searched
    // for below, the same on each machine.
    const ChildResult man = Spawn({Which("man"), "--warnings", "-l", page}, "",
                                  {{"MANPAGER", "cat"}, {"MANWIDTH", "80"}});
    EXPECT_EQ(man.status, 0) << man.err;
    EXPECT_EQ(man.err, "");
    for (const char* part : {"EXIT STATUS", "ENVIRONMENT", "TREL_NO_WARNINGS", "SCRIPT LANGUAGE",
                             "trelreadseq([file]s[start]i", "--skip-existing"})
      EXPECT_NE(man.out.find(part), std::string::npos) << part;
  }
  WritePicture(dir.file("p.png"), Pattern(20, 10, 9));
  // Run by name through a PATH with the prefix and without the build folder.
  r = Spawn({"/bin/sh", "-c", "trel render --quiet -o out.png -e 'trelreadpic(\"p.png\")'"},
            dir.path(), {{"PATH", prefix + "/bin:/usr/bin:/bin"}});
  // Success means that the command found its plugin from where it was installed, since the run
  // gives no hint of the build folder on PATH.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadWithLibrary(dir.file("out.png")).bgra == ReadWithLibrary(dir.file("p.png")).bgra);
}

// Renders nine frames once in a single run and once in three. "seq 0 3 8" gives 0, 3 and 6, and
// parallel puts each into "{}-$(({} + 2))", so the shares are 0-2, 3-5 and 6-8. The single quotes
// keep the outer shell from doing the sum before the number is filled in, and "--sshlogin :" means
// the local machine.
TEST(TrelSplitting, ParallelRecipeGivesTheSameFilesAsOneRender) {
  if (!Installed("parallel"))
    GTEST_SKIP() << "GNU parallel is not installed; scripts/install-deps.sh test installs it";
  TempDir dir;
  for (int i = 0; i < 9; ++i)
    WritePicture(dir.file("s" + std::to_string(i) + ".png"), Pattern(16, 12, i));
  const std::string script = dir.file("shots.trel");
  // textmode draws a label into each frame, so a share that counted its frames from zero again
  // could also differ in the label.
  std::ofstream(script) << "trelreadseq(\"" << dir.file("s%d.png") << "\", 0, 8, textmode=1)\n";
  mkdir(dir.file("whole").c_str(), 0755);
  mkdir(dir.file("shares").c_str(), 0755);
  ASSERT_EQ(Trel({"render", "--quiet", "-o", dir.file("whole/f%05d.png"), script}).status, 0);
  // The README's recipe, nine frames in shares of three, on this machine.
  const ChildResult r = Shell("seq 0 3 8 | parallel -j1 --sshlogin : '" + kTrel +
                                  " render --quiet --frames {}-$(({} + 2)) -o " +
                                  dir.file("shares") + "/f%05d.png " + script + "'",
                              dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::set<std::string> whole = Entries(dir.file("whole"));
  EXPECT_EQ(whole.size(), 9u);
  // The shares write into one folder without colliding because files are numbered by frame of the
  // whole clip, not from the start of each share. Equal sets mean no frame was skipped or made
  // under another number.
  EXPECT_EQ(Entries(dir.file("shares")), whole);
  // Compares file bytes, not decoded pixels, so the encoding must not depend on which range a
  // frame was rendered in.
  for (const std::string& name : whole)
    EXPECT_TRUE(FileContents(dir.file("whole/" + name)) == FileContents(dir.file("shares/" + name)))
        << name;
}

}  // namespace
