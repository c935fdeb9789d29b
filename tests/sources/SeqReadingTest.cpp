// trelreadseq's ways of reading its files: the range found from the folder
// (scan), gaps held or refused (missing), and pictures of another shape
// padded or cropped (fit).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/ScriptEnvironment.h"
#include "host/ScriptError.h"
#include "plugin/UnreadableFramesHint.h"
#include "sources/MissingNumbers.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FrameBytes.h"
#include "tests/support/LibraryCall.h"
#include "tests/support/Picture.h"
#include "tests/support/RegisteredHost.h"
#include "tests/support/TempDir.h"

using namespace trel::host;

namespace {

// trelreadseq as the plug-in registers it.
struct Host : RegisteredHost {
  // Hides the base class's Open and fixes the function name, so the tests below pass just the
  // named arguments.
  PClip Open(const std::vector<std::pair<std::string, AVSValue>>& named) {
    return RegisteredHost::Open("trelreadseq", named);
  }
  // Catches ScriptError alone; an exception of another type leaves the function and fails the
  // test. If the call succeeds, the text returned matches no expected message.
  std::string ErrorOf(const std::vector<std::pair<std::string, AVSValue>>& named) {
    try {
      Open(named);
    } catch (const ScriptError& e) {
      return e.message();
    }
    return "no error";
  }
  Picture Frame(const PClip& clip, int n) { return FromFrame(*clip->GetFrame(n, &env)); }
};

std::string Numbered(const char* format, int i) {
  // The format must take exactly one int. A name of 64 characters or more would be cut short, not
  // written past the buffer.
  char name[64];
  std::snprintf(name, sizeof name, format, i);
  return name;
}

// A folder of files named as a camera names them, with names that only
// look like the pattern's.
struct ShotFolder {
  // The real files are 3, 4 and 7. The decoys miss the pattern by too few digits, letter case, too
  // much padding or a trailing ".bak", or hold a negative number, which lies below the range a
  // scan looks at. Several stand for numbers such as 2, 5, 6 and 8 that would change the range or
  // fill a gap if accepted. Their seed 99 makes them show up if one is read.
  ShotFolder() {
    for (int i : {3, 4, 7}) WritePicture(dir.file(Numbered("img_%04d.png", i)), Pattern(8, 6, i));
    for (const char* decoy : {"img_003.png", "IMG_0005.png", "img_00006.png", "img_0008.png.bak",
                              "img_-001.png", "img_0002.PNG"})
      WritePicture(dir.file(decoy), Pattern(8, 6, 99));
    // A folder whose name fits the pattern as number 9. If it counted as a file, the scan would
    // end at 9 and not at 7.
    mkdir(dir.file("img_0009.png").c_str(), 0755);  // no regular file
  }
  // Although declared last, the folder exists before the constructor's body runs, because members
  // are built first.
  TempDir dir;
};

// The given start and stop narrow the search, and the clip then runs between the files found
// inside them. So stop 6 ends the clip at file 4, and 1 to 100 shrinks to 3 to 7.
TEST(SeqScan, RunsFromTheLowestToTheHighestFileFound) {
  ShotFolder shots;
  Host host;
  const std::string pattern = shots.dir.file("img_%04d.png");
  const struct {
    std::vector<std::pair<std::string, AVSValue>> bounds;
    int first, last;
  } cases[] = {
      {{}, 3, 7},
      {{{"start", 4}}, 4, 7},
      {{{"stop", 6}}, 3, 4},
      {{{"start", 1}, {"stop", 100}}, 3, 7},
  };
  for (const auto& c : cases) {
    auto args = c.bounds;
    args.push_back({"file", host.env.SaveString(pattern.c_str())});
    args.push_back({"scan", true});
    PClip clip = host.Open(args);
    const VideoInfo& vi = clip->GetVideoInfo();
    ASSERT_EQ(vi.num_frames, c.last - c.first + 1) << c.first;
    // The hint call serves as a question here: its answer is the file number that frame 0 stands
    // for, which a scan may set differently from the start given.
    EXPECT_EQ(clip->SetCacheHints(kFirstNumberHint, 0), c.first);
    EXPECT_EQ(clip->SetCacheHints(kReadingHint, 0), kReadingScan);
    for (int n = 0; n < vi.num_frames; ++n) {
      const int number = c.first + n;
      const Picture frame = host.Frame(clip, n);
      // Files 5 and 6 do not exist. They keep their places in the clip as transparent black
      // frames, so frame n is still file first + n.
      if (number == 5 || number == 6)
        EXPECT_TRUE(SamePixels(frame, Solid(8, 6, 0, 0, 0, 0))) << number;
      else
        EXPECT_TRUE(SamePixels(frame, Pattern(8, 6, number))) << number;
    }
  }
}

TEST(SeqScan, AFormatPrefixAndAFolderlessPatternList) {
  ShotFolder shots;
  Host host;
  // The prefix names the format for the library and is no part of the folder, so it has to be left
  // out when listing and must not stop the files from being read.
  PClip prefixed =
      host.Open({{"file", host.env.SaveString(("png:" + shots.dir.file("img_%04d.png")).c_str())},
                 {"scan", true}});
  EXPECT_EQ(prefixed->GetVideoInfo().num_frames, 5);
  EXPECT_TRUE(SamePixels(host.Frame(prefixed, 0), Pattern(8, 6, 3)));

  char saved[4096];
  // The working folder belongs to the whole process, so it is saved here and set back at the end
  // for the tests that follow.
  ASSERT_TRUE(getcwd(saved, sizeof saved));
  ASSERT_EQ(chdir(shots.dir.path().c_str()), 0);
  PClip here = host.Open({{"file", "img_%04d.png"}, {"scan", true}, {"start", 4}});
  EXPECT_EQ(here->GetVideoInfo().num_frames, 4);
  // Frame 3 is file 4 + 3 = 7. It is asked for before the folder is set back, since a relative
  // name is looked up when its file is opened.
  EXPECT_TRUE(SamePixels(host.Frame(here, 3), Pattern(8, 6, 7)));
  ASSERT_EQ(chdir(saved), 0);
}

TEST(SeqScan, RefusalsSayWhy) {
  ShotFolder shots;
  Host host;
  const std::string dir = shots.dir.path();
  // Adds the pattern and scan=true to the given bounds and returns the message of the refusal. The
  // bounds are taken by value, so the caller's list stays unchanged.
  auto scan = [&](const std::string& pattern,
                  std::vector<std::pair<std::string, AVSValue>> more = {}) {
    more.push_back({"file", host.env.SaveString(pattern.c_str())});
    more.push_back({"scan", true});
    return host.ErrorOf(more);
  };
  EXPECT_EQ(scan(dir + "/img_0003.png"),
            "trelreadseq: scan=true needs a pattern with a number such as %04d, and \"" + dir +
                "/img_0003.png\" has none");
  // A folder that cannot be listed gives the system's reason, which keeps it apart from a folder
  // that was listed and held no fitting file.
  EXPECT_EQ(scan(dir + "/none/img_%04d.png"), "trelreadseq: scan=true cannot list the folder \"" +
                                                  dir + "/none\" (No such file or directory)");
  EXPECT_EQ(scan(dir + "/shot%02d/img.png"),
            "trelreadseq: scan=true needs the number in the file's name, not in a folder's (\"" +
                dir + "/shot%02d/img.png\")");
  EXPECT_EQ(scan(dir + "/pic_%04d.png"), "No image found! Check filename(s)! no file in \"" + dir +
                                             "\" is named by \"" + dir +
                                             "/pic_%04d.png\" for a number from 0 to 2147483647");
  // The highest file is 7, and the folder named like number 9 does not count, so nothing is left
  // from 8 on. The message gives the range that was searched.
  EXPECT_EQ(scan(dir + "/img_%04d.png", {{"start", 8}}),
            "No image found! Check filename(s)! no file in \"" + dir + "\" is named by \"" + dir +
                "/img_%04d.png\" for a number from 8 to 2147483647");
  // Bounds in the wrong order get a message of their own and are not reported as a range without
  // files.
  EXPECT_EQ(scan(dir + "/img_%04d.png", {{"start", 8}, {"stop", 2}}),
            "No image found! Check filename(s)! start 8 is after stop 2");
  // This file's name fits, but its content is no picture, so the scan finds it and the clip still
  // has no size to take. The message must name the file; the library's reason after it is left
  // open.
  WriteBytes(dir + "/bad_0001.png", std::string("not a picture"));
  const std::string unreadable =
      "No image found! Check filename(s)! \"" + dir + "/bad_0001.png\": ";
  EXPECT_EQ(scan(dir + "/bad_%04d.png").substr(0, unreadable.size()), unreadable);
}

// Files 1, 2 and 5 of 0 to 6; file 4 is damaged.
struct GappedRun {
  // Numbers 0, 3 and 6 have no file at all, while 4 has one that cannot be read, so the tests meet
  // both kinds of gap, at the start, inside and at the end.
  GappedRun() {
    for (int i : {1, 2, 5}) WritePicture(dir.file(Numbered("f%02d.png", i)), Pattern(8, 6, i));
    WriteBytes(dir.file("f04.png"), std::string("damaged"));
  }
  // The run as a clip from start to stop, with `missing` as given.
  PClip Open(Host& host, const char* missing, int start, int stop) const {
    return host.Open({{"file", host.env.SaveString(dir.file("f%02d.png").c_str())},
                      {"missing", missing},
                      {"start", start},
                      {"stop", stop}});
  }
  TempDir dir;
};

// A gap shows the nearest readable file before it, and a file after it if there is none before.
// From 0 to 6, frame 0 shows file 1, frames 3 and 4 show file 2, and frame 6 shows file 5.
TEST(SeqMissing, HoldShowsTheNearestReadableFileBeforeOrAfterAtTheStart) {
  GappedRun run;
  for (const bool scan : {false, true}) {
    Host host;
    std::vector<std::pair<std::string, AVSValue>> args{
        {"file", host.env.SaveString(run.dir.file("f%02d.png").c_str())},
        {"missing", "hold"},
        {"stop", 6}};
    if (scan) args.push_back({"scan", true});
    PClip clip = host.Open(args);
    // Scan starts the clip at file 1 and ends it at file 5.
    const std::vector<int> shown =
        scan ? std::vector<int>{1, 2, 2, 2, 5} : std::vector<int>{1, 1, 2, 2, 2, 5, 5};
    ASSERT_EQ(clip->GetVideoInfo().num_frames, static_cast<int>(shown.size()));
    // Asked out of order, as workers and seeking players ask.
    std::vector<int> order{3, 0};
    // Frames 3 and 0 come first and the rest from the end backwards, so a held picture cannot
    // simply be the one read just before. Each frame is asked for once, which the exact count of
    // held frames below relies on.
    for (int n = static_cast<int>(shown.size()) - 1; n > 0; --n)
      if (n != 3) order.push_back(n);
    for (int n : order)
      EXPECT_TRUE(SamePixels(host.Frame(clip, n), Pattern(8, 6, shown[n])))
          << "scan " << scan << " frame " << n;
    // Held are frames 0, 3, 4 and 6 of the full run, but just files 3 and 4 of the scanned one. A
    // held frame does not count as unreadable too.
    const int held = scan ? 2 : 4;
    EXPECT_EQ(clip->SetCacheHints(kHeldFramesHint, 0), held);
    EXPECT_EQ(clip->SetCacheHints(kUnreadableFramesHint, 0), 0);
  }
}

TEST(SeqMissing, HoldReadsTheHeldFileAnewAndFitsIt) {
  GappedRun run;
  Host host;
  // Frame 2 is file 1 + 2 = 3, which is missing, so it holds file 2.
  PClip clip = run.Open(host, "hold", 1, 4);
  EXPECT_TRUE(SamePixels(host.Frame(clip, 2), Pattern(8, 6, 2)));
  WritePicture(run.dir.file("f02.png"), Pattern(4, 3, 7));
  // The second request must show the new content of file 2, so pixels kept from the first would
  // fail. The new picture is 4 x 3 and gets resized to the clip's 8 x 6 like any other file.
  EXPECT_TRUE(SamePixels(host.Frame(clip, 2), ResizedWithLibrary(run.dir.file("f02.png"), 8, 6)));
}

TEST(SeqMissing, NothingLeftToHoldIsBlack) {
  GappedRun run;
  Host host;
  // File 5 exists but lies past stop 3, so it may not be held. Once files 1 and 2 are gone, frame
  // 2 is black and counts as unreadable, not as held.
  PClip clip = run.Open(host, "hold", 1, 3);
  for (int i : {1, 2}) unlink(run.dir.file(Numbered("f%02d.png", i)).c_str());
  EXPECT_TRUE(AllBytesZero(*clip->GetFrame(2, &host.env)));
  EXPECT_EQ(clip->SetCacheHints(kUnreadableFramesHint, 0), 1);
  EXPECT_EQ(clip->SetCacheHints(kHeldFramesHint, 0), 0);
}

// The clip opens although file 0 is missing, and readable frames still work. The error comes when
// a bad frame is asked for. As start is 0, frame and file numbers agree, and the reason tells a
// missing file from a damaged one.
TEST(SeqMissing, ErrorNamesTheFile) {
  GappedRun run;
  Host host;
  PClip clip = run.Open(host, "error", 0, 6);
  EXPECT_TRUE(SamePixels(host.Frame(clip, 1), Pattern(8, 6, 1)));
  const struct {
    int n;
    std::string why;
  } cases[] = {{3, "No such file or directory"}, {4, "improper image header"}};
  for (const auto& c : cases) {
    try {
      clip->GetFrame(c.n, &host.env);
      ADD_FAILURE() << "no error for frame " << c.n;
    } catch (const AvisynthError& e) {
      EXPECT_EQ(std::string(e.msg), "trelreadseq: frame " + std::to_string(c.n) + ": \"" +
                                        run.dir.file(Numbered("f%02d.png", c.n)) +
                                        "\" could not be read (" + c.why + ")");
    }
  }
}

// Before and After give the nearest number not known to be missing, within the limit passed, or
// nothing. From 500000 the search leaves the run 5 to 1000000 at once and gives 4; from 7 upwards
// it gives 1000001. Before(6, 5) finds 5 missing and may go no lower, so it gives nothing. The
// number asked about need not be a gap itself, as Before(3, 0) shows.
TEST(SeqMissing, KnownGapsAreSkippedInOneStep) {
  MissingNumbers gaps;
  gaps.Add(10, 1000000);
  gaps.Add(5);
  gaps.Add(6, 9);  // touches both: one run 5..1000000
  gaps.Add(2000000);
  EXPECT_EQ(gaps.Before(500000, 0), 4);
  EXPECT_EQ(gaps.After(7, 3000000), 1000001);
  EXPECT_EQ(gaps.Before(2000001, 0), 1999999);
  EXPECT_EQ(gaps.After(1999999, 3000000), 2000001);
  EXPECT_EQ(gaps.Before(6, 5), std::nullopt);
  EXPECT_EQ(gaps.After(999999, 1000000), std::nullopt);
  EXPECT_EQ(gaps.Before(3, 0), 2);
}

// The library's own resize, then its extent (bars transparent black) or
// crop, at sizes and offsets worked out by hand.
Picture ResizedThen(const std::string& file, size_t width, size_t height, const char* then,
                    RectangleInfo region) {
  // Declared before the image lists, so it is destroyed after them.
  LibraryCall lib;
  ImageList resized(ResizeImage(lib.Read(file), width, height, LanczosFilter, 1.0, lib.exception));
  if (std::string(then) == "none") return lib.Export(resized.get());
  resized->background_color.red = resized->background_color.green = 0;
  resized->background_color.blue = 0;
  // In this library opacity counts the other way from alpha: the full range means fully
  // transparent. The background has to be set before the extent, which paints the bars with it.
  resized->background_color.opacity = QuantumRange;
  // The offsets have opposite senses. For the extent a negative x or y moves the picture right or
  // down inside the larger area; for the crop a positive one is where the cut begins.
  const ImageList done(std::string(then) == "extent"
                           ? ExtentImage(resized.get(), &region, lib.exception)
                           : CropImage(resized.get(), &region, lib.exception));
  return lib.Export(done.get());
}

TEST(SeqFit, PadAndCropGiveWhatTheLibrarysOwnResizeExtentAndCropGive) {
  TempDir dir;
  // The clip takes 64 x 36 from the first file; then a portrait and a
  // panorama.
  WritePicture(dir.file("s0.png"), Pattern(64, 36, 1));
  // Padding scales by the side that fills up first: 30 x 40 times 36 / 40 is 27 x 36. Cropping
  // scales by the other: times 64 / 30 it is 64 x 85.3, taken as 64 x 85. The 80 x 30 picture
  // below gives 64 x 24 and 96 x 36 in the same way.
  WritePicture(dir.file("s1.png"), Pattern(30, 40, 2));
  WritePicture(dir.file("s2.png"), Pattern(80, 30, 3));
  const struct {
    const char* fit;
    int frame;
    size_t width, height;
    const char* then;
    RectangleInfo region;
  } cases[] = {
      {"stretch", 1, 64, 36, "none", {}},
      {"stretch", 2, 64, 36, "none", {}},
      // 27 x 36 inside, from column 64 / 2 - 27 / 2 = 19.
      {"Pad", 1, 27, 36, "extent", {64, 36, -19, 0}},  // in any case
      // 64 x 24 inside, from row 36 / 2 - 24 / 2 = 6.
      {"pad", 2, 64, 24, "extent", {64, 36, 0, -6}},
      // 64 x 85 over it, from row 85 / 2 - 36 / 2 = 24.
      {"crop", 1, 64, 85, "crop", {64, 36, 0, 24}},
      // 96 x 36 over it, from column 96 / 2 - 64 / 2 = 16.
      {"crop", 2, 96, 36, "crop", {64, 36, 16, 0}},
  };
  for (const auto& c : cases) {
    Host host;
    PClip clip = host.Open(
        {{"file", host.env.SaveString(dir.file("s%d.png").c_str())}, {"stop", 2}, {"fit", c.fit}});
    EXPECT_EQ(clip->GetVideoInfo().width, 64);
    // The first picture already has the clip's size, so it must come through unchanged whatever
    // the fit.
    EXPECT_TRUE(SamePixels(host.Frame(clip, 0), Pattern(64, 36, 1))) << c.fit;
    const Picture frame = host.Frame(clip, c.frame);
    const std::string file = dir.file("s" + std::to_string(c.frame) + ".png");
    EXPECT_TRUE(SamePixels(frame, ResizedThen(file, c.width, c.height, c.then, c.region)))
        << c.fit << " " << c.frame;
    // In this table negative offsets occur in the padded cases alone, so the checks on the bars
    // are limited to those.
    if (c.region.x < 0 || c.region.y < 0) {
      // Bars black with A = 0, the picture opaque.
      const int x = static_cast<int>(-c.region.x), y = static_cast<int>(-c.region.y);
      const std::string clear(4, '\0');
      EXPECT_EQ(std::string(frame.at(0, 0), frame.at(0, 0) + 4), clear);
      EXPECT_EQ(std::string(frame.at(63, 35), frame.at(63, 35) + 4), clear);
      EXPECT_EQ(frame.at(x, y)[3], 255);
      EXPECT_EQ(frame.at(x + static_cast<int>(c.width) - 1, y + static_cast<int>(c.height) - 1)[3],
                255);
      // The pixel just outside the picture must still be clear, which catches an offset that is
      // wrong by one. The guard is needed because without side bars x is 0 and column -1 does not
      // exist.
      if (x > 0) {
        EXPECT_EQ(std::string(frame.at(x - 1, 20), frame.at(x - 1, 20) + 4), clear);
      }
      if (y > 0) {
        EXPECT_EQ(std::string(frame.at(20, y - 1), frame.at(20, y - 1) + 4), clear);
      }
    }
  }
}

// The test makes no files, yet the errors are about the settings, so these are checked before a
// missing picture is reported. The messages list the allowed words and quote the one given.
TEST(SeqSettings, WrongValuesAreRefused) {
  Host host;
  EXPECT_EQ(host.ErrorOf({{"file", "f%d.png"}, {"missing", "skip"}}),
            "trelreadseq: missing must be \"black\", \"hold\" or \"error\", got \"skip\"");
  EXPECT_EQ(host.ErrorOf({{"file", "f%d.png"}, {"fit", "fill"}}),
            "trelreadseq: fit must be \"stretch\", \"pad\" or \"crop\", got \"fill\"");
  // A value of the wrong type is refused and not converted, so the string "yes" does not count as
  // true.
  EXPECT_EQ(host.ErrorOf({{"file", "f%d.png"}, {"scan", "yes"}}),
            "trelreadseq: parameter \"scan\" expects true or false, got a string");
}

}  // namespace
