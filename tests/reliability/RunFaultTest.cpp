// Faults while trel runs: files changing under a clip, the reader of the
// output leaving, a worker killed, an output folder that refuses or fills.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/Fixtures.h"
#include "tests/reliability/TrelRun.h"
#include "tests/support/FolderEntries.h"
#include "tests/support/Picture.h"
#include "tests/support/TempDir.h"

namespace {

std::string Script(const TempDir& dir, const std::string& text) {
  std::ofstream(dir.file("s.trel")) << text;
  return dir.file("s.trel");
}

// Skips unless this trel takes --jobs.
bool JobsRefused(const TempDir& dir, const std::string& script) {
  return RunTrel({"raw", "--jobs", "2", "--frames", "0", script}, dir.path(), 120).status == 2;
}

// Frames larger than any pipe here holds (a worker's is 1 MB): while the
// test has read only the first bytes, trel is still writing frame 0; a
// worker feeding it may have read frame 1 as well, but not frame 3.
constexpr int kW = 720, kH = 720;

TEST(FilesChangeDuringTheRun, DeletedAndTruncatedAreBlackReplacedIsFitted) {
  TempDir dir;
  for (int i = 0; i < 6; ++i)
    WritePicture(dir.file("f" + std::to_string(i) + ".png"), Pattern(kW, kH, i));
  const std::string script = Script(dir, "trelreadseq(\"f%d.png\", 0, 5)\n");
  // One process reading frame after frame (workers would read ahead).
  std::vector<std::string> argv{kTrel, "raw", script};
  if (!JobsRefused(dir, script)) argv.insert(argv.begin() + 2, {"--jobs", "1"});
  ChildProcess trel(argv, TrelOptions(dir.path()));
  ASSERT_TRUE(trel.ReadOut(1, 120)) << "no output";

  ASSERT_EQ(unlink(dir.file("f3.png").c_str()), 0);
  std::vector<char> bytes = ReadBytes(dir.file("f4.png"));
  bytes.resize(40);
  WriteBytes(dir.file("f4.png"), bytes);
  WritePicture(dir.file("f5.png"), Pattern(50, 30, 9));

  const ChildResult r = trel.Finish(120);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  // Told once for the clip, and counted at the end.
  EXPECT_EQ(r.err, "trelreadseq: frame 3: \"f3.png\" could not be read (" +
                       std::string(std::strerror(ENOENT)) +
                       "); frames whose file cannot be read are black\n"
                       "trel: 2 of 6 frames had no readable file (frames 3\u20134); see --frames "
                       "or stop=\n");
  const size_t frame = static_cast<size_t>(kW) * kH * 4;
  ASSERT_EQ(r.out.size(), 6 * frame);
  for (int n = 0; n < 3; ++n)
    EXPECT_TRUE(r.out.substr(n * frame, frame) ==
                RawBytes(ReadAsSrgb(dir.file("f" + std::to_string(n) + ".png"))))
        << "frame " << n;
  EXPECT_TRUE(r.out.substr(3 * frame, frame) == std::string(frame, '\0')) << "deleted file";
  EXPECT_TRUE(r.out.substr(4 * frame, frame) == std::string(frame, '\0')) << "truncated file";
  EXPECT_TRUE(r.out.substr(5 * frame, frame) ==
              RawBytes(ResizedWithLibrary(dir.file("f5.png"), kW, kH)))
      << "replaced file not fitted by Lanczos";
}

class ReaderLeaves : public testing::TestWithParam<int> {};

TEST_P(ReaderLeaves, TrelEndsAtOnceQuietly) {
  const int jobs = GetParam();
  TempDir dir;
  WritePicture(dir.file("s0.png"), Pattern(64, 48, 1));
  // 100001 frames: only a reader leaving can end this quickly.
  const std::string script = Script(dir, "trelreadseq(\"s%d.png\", 0, 100000, textmode=1)\n");
  if (jobs > 1 && JobsRefused(dir, script)) GTEST_SKIP() << "trel raw refuses --jobs";
  const std::string jobs_flag = jobs > 1 ? " --jobs " + std::to_string(jobs) : "";
  const ChildResult r = RunShell("\"$TREL\" raw --no-warnings" + jobs_flag + " " + script +
                                     " 2>trel.err | head -c 1000 | wc -c; echo \"trel ended\"",
                                 dir.path(), 60);
  ASSERT_FALSE(r.timed_out) << "trel kept running after its reader left";
  EXPECT_EQ(r.out, "1000\ntrel ended\n");
  EXPECT_EQ(FileContents(dir.file("trel.err")), "");
  EXPECT_LT(r.seconds, 30);
  // No worker left behind: nothing still runs this script.
  for (int tries = 0; tries < 50 && !ProcessesMentioning(script).empty(); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(ProcessesMentioning(script).empty());
}

INSTANTIATE_TEST_SUITE_P(Jobs, ReaderLeaves, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& i) {
                           return "jobs" + std::to_string(i.param);
                         });

TEST(WorkerKilled, RunFailsClearlyAndNoFileLooksComplete) {
  TempDir dir;
  WritePicture(dir.file("s0.png"), Pattern(200, 150, 1));
  const std::string script =
      Script(dir, "trelreadseq(\"s%d.png\", 0, 100000, textmode=2).trelmog(\"-blur\", \"0x1\")\n");
  if (JobsRefused(dir, script)) GTEST_SKIP() << "trel render refuses --jobs";
  mkdir(dir.file("out").c_str(), 0755);
  ChildProcess trel({kTrel, "render", "--quiet", "--jobs", "2", "-o", "out/f%06d.png", script},
                    TrelOptions(dir.path()));
  std::vector<int> workers;
  for (int tries = 0; tries < 600 && (workers.size() < 2 || Entries(dir.file("out")).size() < 3);
       ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    workers = ChildrenOf(trel.pid());
  }
  ASSERT_FALSE(workers.empty()) << "no worker processes";
  ASSERT_EQ(kill(workers[0], SIGKILL), 0);

  const ChildResult r = trel.Finish(120);
  ASSERT_FALSE(r.timed_out) << "run did not end after a worker died";
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err, "");
  EXPECT_LT(r.err.size(), 1000u) << r.err;
  for (int tries = 0; tries < 50 && !ProcessesMentioning(script).empty(); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(ProcessesMentioning(script).empty()) << "workers left running";
  // What is there under a final name is whole; nothing else is left.
  for (const std::string& name : Entries(dir.file("out"))) {
    ASSERT_EQ(name.compare(0, 1, "f"), 0) << "left behind: " << name;
    const Picture p = ReadAsSrgb(dir.file("out/" + name));
    EXPECT_EQ(p.width, 200);
    EXPECT_EQ(p.height, 150);
  }
}

// Library calls that print on standard output (here -identify, on every
// frame) reach standard error: the frame stream and the workers' channel
// stay exact, and the run ends.
class LibraryPrints : public testing::TestWithParam<int> {};

TEST_P(LibraryPrints, StreamStaysExactAndTheRunEnds) {
  const std::string jobs = std::to_string(GetParam());
  TempDir dir;
  std::string want;
  for (int i = 0; i < 5; ++i) {
    const std::string name = dir.file("p" + std::to_string(i) + ".png");
    WritePicture(name, Pattern(40, 30, i));
    want += RawBytes(ReadAsSrgb(name));
  }
  const std::string script = Script(dir, "trelreadseq(\"p%d.png\", 0, 4).trelmog(\"-identify\")\n");
  ChildResult r = RunTrel({"raw", "--jobs", jobs, script}, dir.path(), 60);
  ASSERT_FALSE(r.timed_out) << "raw --jobs " << jobs << " hung";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == want) << "raw --jobs " << jobs << ": " << r.out.size() << " bytes";
  EXPECT_NE(r.err.find("40x30"), std::string::npos) << "the library's text was lost: " << r.err;

  mkdir(dir.file("out").c_str(), 0755);
  r = RunTrel({"render", "--quiet", "--jobs", jobs, "-o", "out/f%d.png", script}, dir.path(), 60);
  ASSERT_FALSE(r.timed_out) << "render --jobs " << jobs << " hung";
  EXPECT_EQ(r.status, 0) << r.err;
  std::string got;
  for (int i = 0; i < 5; ++i)
    got += RawBytes(ReadAsSrgb(dir.file("out/f" + std::to_string(i) + ".png")));
  EXPECT_TRUE(got == want) << "render --jobs " << jobs;
}

INSTANTIATE_TEST_SUITE_P(Jobs, LibraryPrints, testing::Values(1, 3),
                         [](const testing::TestParamInfo<int>& i) {
                           return "jobs" + std::to_string(i.param);
                         });

// The library's own temporary files (here its pixel cache, pushed to disk
// by tiny limits) live in a folder of the run's own, which goes with the
// run: at its end, and when a signal ends the command or all of the run.
struct TempEnding {
  const char* name;
  int jobs;
  int signal;        // 0: the run ends by itself
  bool whole_group;  // the signal goes to the workers too (Ctrl-C)
};

class LibraryTemporaryFiles : public testing::TestWithParam<TempEnding> {};

TEST_P(LibraryTemporaryFiles, LeaveNothingBehind) {
  const TempEnding c = GetParam();
  TempDir dir;
  WritePicture(dir.file("s0.png"), Pattern(400, 300, 2));
  const std::string tmp = dir.file("tmp");
  mkdir(tmp.c_str(), 0755);
  const std::string script = Script(dir, "trelreadseq(\"s0.png\", 0, 100000)\n");
  ChildOptions options = TrelOptions(dir.path());
  options.env.push_back({"TMPDIR", tmp});
  options.env.push_back({"MAGICK_AREA_LIMIT", "1KP"});
  options.env.push_back({"MAGICK_MEMORY_LIMIT", "1MiB"});
  options.env.push_back({"MAGICK_MAP_LIMIT", "1MiB"});
  std::vector<std::string> argv{kTrel, "raw", "--jobs", std::to_string(c.jobs)};
  if (c.signal == 0) argv.insert(argv.end(), {"--frames", "0-5"});
  argv.push_back(script);
  ChildProcess trel(argv, options);
  if (c.signal != 0) {
    ASSERT_TRUE(trel.ReadOut(1, 60)) << "no output";
    EXPECT_EQ(Entries(tmp).size(), 1u) << "no folder of the run's own";
    ASSERT_EQ(kill(c.whole_group ? -trel.pid() : trel.pid(), c.signal), 0);
  }
  const ChildResult r = trel.Finish(60);
  ASSERT_FALSE(r.timed_out);
  if (c.signal == 0) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.size(), 6u * 400 * 300 * 4);
  } else {
    EXPECT_EQ(r.status, 128 + c.signal) << r.err;
  }
  // Workers a signal reached through the command's end remove theirs too.
  for (int tries = 0; tries < 50 && !Entries(tmp).empty(); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(Entries(tmp).empty()) << "left behind: " << *Entries(tmp).begin();
}

INSTANTIATE_TEST_SUITE_P(Endings, LibraryTemporaryFiles,
                         testing::Values(TempEnding{"done_jobs1", 1, 0, false},
                                         TempEnding{"done_jobs3", 3, 0, false},
                                         TempEnding{"ctrl_c_jobs1", 1, SIGINT, true},
                                         TempEnding{"ctrl_c_jobs3", 3, SIGINT, true},
                                         TempEnding{"term_command_jobs3", 3, SIGTERM, false}),
                         [](const testing::TestParamInfo<TempEnding>& i) { return i.param.name; });

// A reader that stops early (`trel raw | head -c 10`) ends the run quietly,
// with or without workers, and takes the run's folder with it.
TEST(LibraryTemporaryFiles, AClosedPipeLeavesNothingBehind) {
  TempDir dir;
  WritePicture(dir.file("s0.png"), Pattern(40, 30, 2));
  const std::string tmp = dir.file("tmp");
  mkdir(tmp.c_str(), 0755);
  Script(dir, "trelreadseq(\"s0.png\", 0, 100000)\n");
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const ChildResult r = RunShell("TMPDIR=tmp \"$TREL\" raw --quiet --jobs " + std::string(jobs) +
                                       " s.trel | head -c 10 >/dev/null",
                                   dir.path(), 60);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (int tries = 0; tries < 50 && !Entries(tmp).empty(); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(Entries(tmp).empty()) << "left behind: " << *Entries(tmp).begin();
  }
}

// A temporary folder named in the environment that is gone does not stop a
// run: the library's folder is made in /tmp instead.
TEST(LibraryTemporaryFiles, AMissingTmpdirFallsBackToTmp) {
  TempDir dir;
  WritePicture(dir.file("s0.png"), Pattern(20, 10, 3));
  ChildOptions options = TrelOptions(dir.path());
  options.env.push_back({"TMPDIR", dir.file("gone")});
  ChildProcess trel({kTrel, "raw", "--jobs", "2", "--frames", "0-1",
                     Script(dir, "trelreadseq(\"s0.png\", 0, 1)\n")},
                    options);
  const ChildResult r = trel.Finish(60);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out ==
              RawBytes(ReadAsSrgb(dir.file("s0.png"))) + RawBytes(ReadAsSrgb(dir.file("s0.png"))));
}

// A folder of its own kind mounted for one test; needs root, else skipped.
class Mount {
 public:
  Mount(const std::string& where, const std::string& options) : where_(where) {
    mkdir(where.c_str(), 0755);
    ok_ = mount("tmpfs", where.c_str(), "tmpfs", options.find("ro") == 0 ? MS_RDONLY : 0,
                options.c_str()) == 0;
  }
  ~Mount() {
    if (ok_) umount2(where_.c_str(), MNT_DETACH);
  }
  bool ok() const { return ok_; }

 private:
  std::string where_;
  bool ok_ = false;
};

struct OutputFault {
  const char* name;
  const char* mount_options;
};

class OutputRefuses : public testing::TestWithParam<OutputFault> {};

TEST_P(OutputRefuses, ClearErrorAndNoFileLeft) {
  TempDir dir;
  WritePicture(dir.file("big.png"), Pattern(300, 300, 4));
  const std::string script = Script(dir, "trelreadpic(\"big.png\")\n");
  const std::string out = dir.file("out");
  Mount m(out, GetParam().mount_options);
  if (!m.ok()) {
    if (std::string(GetParam().name) == "full" || geteuid() == 0)
      GTEST_SKIP() << "cannot mount a tmpfs here";
    chmod(out.c_str(), 0555);
  }
  const ChildResult r =
      RunTrel({"render", "--quiet", "-o", "out/f%03d.png", script}, dir.path(), 120);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err.compare(0, 6, "trel: "), 0) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  EXPECT_TRUE(Entries(out).empty()) << "left behind: " << *Entries(out).begin();
}

INSTANTIATE_TEST_SUITE_P(Faults, OutputRefuses,
                         testing::Values(OutputFault{"full", "size=16k"},
                                         OutputFault{"read_only", "ro,size=1m"}),
                         [](const testing::TestParamInfo<OutputFault>& i) { return i.param.name; });

TEST(OutputRefuses, RawToAFullDeviceIsAClearError) {
  TempDir dir;
  WritePicture(dir.file("big.png"), Pattern(300, 300, 4));
  const std::string script = Script(dir, "trelreadpic(\"big.png\")\n");
  const ChildResult r = RunShell("\"$TREL\" raw " + script + " >/dev/full", dir.path(), 60);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err.compare(0, 6, "trel: "), 0) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
}

}  // namespace
