// trelreadanim on GIFs, read image by image through the block walk: every
// frame must equal the library's whole-file read (and, with coalesce, the
// library's own coalescing of it), whatever the tables, transparency,
// interlacing, offsets and disposal methods, and in whatever order frames
// are asked for.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bridge/GifWalk.h"
#include "host/ScriptEnvironment.h"
#include "sources/AnimSource.h"
#include "tests/support/Animation.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FrameBytes.h"
#include "tests/support/Picture.h"
#include "tests/support/RegisteredHost.h"
#include "tests/support/TempDir.h"

using namespace trel::host;

namespace {

constexpr uint8_t kPoison = 0xCD;

using GifFrame = AnimFrame;

struct GifSpec {
  std::string name;
  int width, height;  // the canvas
  bool interlace;
  std::vector<GifFrame> frames;
};

std::ostream& operator<<(std::ostream& os, const GifSpec& s) { return os << s.name; }

// A picture of few colours (so the writer need not dither), seeded so that
// different seeds give different palettes.
Picture Blocks(int width, int height, int seed, int holes = 0) {
  Picture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int k = (x / 3 + y / 2 + seed) % 5;
      uint8_t* q = p.at(x, y);
      q[0] = static_cast<uint8_t>(40 * k + seed * 13);
      q[1] = static_cast<uint8_t>(200 - 30 * k + seed * 7);
      q[2] = static_cast<uint8_t>(seed * 50 + k * 11);
      q[3] = holes && (x * 7 + y * 3 + seed) % holes == 0 ? 0 : 255;
    }
  return p;
}

void WriteGif(const std::string& path, const GifSpec& spec) {
  WriteAnimation("GIF:" + path, spec.width, spec.height, spec.frames, spec.interlace);
}

const GifSpec kGifs[] = {
    {"global_table_full_frames",
     12,
     8,
     false,
     {{Blocks(12, 8, 1)}, {Blocks(12, 8, 1)}, {Blocks(12, 8, 1)}}},
    {"local_tables_small_offset_rectangles",
     20,
     14,
     false,
     {{Blocks(20, 14, 0)},
      {Blocks(5, 4, 1), 3, 2},
      {Blocks(7, 3, 2), 12, 9},
      {Blocks(4, 6, 3), 0, 8},
      {Blocks(1, 1, 4), 19, 13}}},
    {"transparency_over_what_is_left",
     16,
     10,
     false,
     {{Blocks(16, 10, 0)},
      {Blocks(8, 6, 1, 3), 2, 1, NoneDispose, true},
      {Blocks(6, 5, 2, 2), 9, 4, UndefinedDispose, true},
      {Blocks(16, 10, 3, 4), 0, 0, NoneDispose, true}}},
    {"background_disposal",
     16,
     10,
     false,
     {{Blocks(16, 10, 0), 0, 0, BackgroundDispose},
      {Blocks(6, 5, 1), 4, 3, BackgroundDispose},
      {Blocks(5, 5, 2, 3), 8, 2, BackgroundDispose, true},
      {Blocks(4, 4, 3), 1, 1, NoneDispose},
      {Blocks(3, 3, 4), 12, 6}}},
    {"previous_disposal",
     16,
     10,
     false,
     {{Blocks(16, 10, 0)},
      {Blocks(6, 5, 1), 4, 3, PreviousDispose},
      {Blocks(5, 5, 2, 3), 8, 2, PreviousDispose, true},
      {Blocks(4, 4, 3), 1, 1, BackgroundDispose},
      {Blocks(7, 4, 4), 2, 5, PreviousDispose},
      {Blocks(3, 3, 5), 12, 6}}},
    {"interlaced",
     13,
     17,
     true,
     {{Blocks(13, 17, 0)},
      {Blocks(9, 11, 1, 4), 2, 3, NoneDispose, true},
      {Blocks(13, 17, 2), 0, 0, BackgroundDispose},
      {Blocks(5, 9, 3), 4, 4}}},
    // A first image smaller than the canvas, without transparency: the
    // canvas around it is the background the library gives it.
    {"first_image_smaller_than_the_canvas",
     18,
     12,
     false,
     {{Blocks(6, 5, 0), 3, 2, BackgroundDispose},
      {Blocks(8, 4, 1), 9, 7},
      {Blocks(4, 4, 2, 2), 0, 0, NoneDispose, true}}},
    {"transparent_first_image",
     10,
     10,
     false,
     {{Blocks(10, 10, 0, 2), 0, 0, NoneDispose, true},
      {Blocks(4, 4, 1, 3), 3, 3, PreviousDispose, true},
      {Blocks(4, 4, 2), 6, 6, BackgroundDispose}}},
};

// Each test's GIF, written before the test; a failed write skips the test.
class AnimGif : public ::testing::TestWithParam<GifSpec> {
 protected:
  void SetUp() override { WriteGif(file_, GetParam()); }
  TempDir dir_;
  const std::string file_ = dir_.file("a.gif");
};

TEST_P(AnimGif, FramesEqualTheLibrarysWholeRead) {
  const std::vector<Picture> images = LibraryImages(file_, false);
  ASSERT_EQ(images.size(), GetParam().frames.size());

  ScriptEnvironment env({/*extra_pitch*/ 20, kPoison});
  PClip clip = new AnimSource(file_.c_str(), false, CS_BGR32, &env);
  const VideoInfo& vi = clip->GetVideoInfo();
  const int count = static_cast<int>(images.size());
  EXPECT_EQ(vi.num_frames, count);
  EXPECT_EQ(vi.width, images[0].width);
  EXPECT_EQ(vi.height, images[0].height);
  std::vector<int> order;
  for (int n = -count - 1; n <= count; ++n) order.push_back(n);
  ExpectFrames(*clip, &env, images, order, kPoison);
}

TEST_P(AnimGif, CoalescedFramesEqualTheLibrarysCoalescing) {
  const std::vector<Picture> composed = LibraryImages(file_, true);
  const int count = static_cast<int>(composed.size());
  ASSERT_EQ(composed.size(), GetParam().frames.size());

  ScriptEnvironment env({20, kPoison});
  PClip clip = new AnimSource(file_.c_str(), true, CS_BGR32, &env);
  const VideoInfo& vi = clip->GetVideoInfo();
  EXPECT_EQ(vi.num_frames, count);
  EXPECT_EQ(vi.width, GetParam().width);
  EXPECT_EQ(vi.height, GetParam().height);
  EXPECT_EQ(vi.width, composed[0].width);
  EXPECT_EQ(vi.height, composed[0].height);

  // In order (one image each), again, backwards and skipping about (each a
  // rebuild from the start), and from the end.
  ExpectFrames(*clip, &env, composed, FrameOrder(count), kPoison);
}

// Workers forked from the clip's process take frames in order from a
// shared counter, as trel's --jobs workers do, and compose on the canvas
// they share: each frame still equals the library's coalescing. A worker
// asking afterwards for frames the shared canvas has gone past, and for one
// again, gets them too.
TEST_P(AnimGif, CoalescedFramesFromForkedWorkersEqualTheLibrarysCoalescing) {
  const std::vector<Picture> composed = LibraryImages(file_, true);
  const int count = static_cast<int>(composed.size());
  ScriptEnvironment env;
  PClip clip = new AnimSource(file_.c_str(), true, CS_BGR32, &env);
  const VideoInfo& vi = clip->GetVideoInfo();
  const size_t frame_bytes = static_cast<size_t>(vi.width) * vi.height * 4;
  // The next frame to take, then frame_bytes for each frame and the late
  // worker's three.
  const size_t bytes = 64 + frame_bytes * static_cast<size_t>(count + 3);
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  auto* next = new (memory) std::atomic<int>(0);
  auto* frames = static_cast<uint8_t*>(memory) + 64;
  auto keep = [&](int slot, const PVideoFrame& frame) {
    const Picture p = FromFrame(*frame);
    std::memcpy(frames + frame_bytes * static_cast<size_t>(slot), p.bgra.data(), frame_bytes);
  };
  auto run = [](const std::function<void()>& work) {
    const pid_t pid = fork();
    if (pid == 0) {
      work();
      _exit(0);
    }
    return pid;
  };
  std::vector<pid_t> workers;
  for (int k = 0; k < 3; ++k)
    workers.push_back(run([&] {
      for (int n; (n = next->fetch_add(1)) < count;) keep(n, clip->GetFrame(n, &env));
    }));
  for (const pid_t pid : workers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const pid_t late = run([&] {
    keep(count, clip->GetFrame(0, &env));
    keep(count + 1, clip->GetFrame(count - 1, &env));
    keep(count + 2, clip->GetFrame(count - 1, &env));
  });
  int status = 0;
  ASSERT_EQ(waitpid(late, &status, 0), late);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto got = [&](int slot) {
    const uint8_t* p = frames + frame_bytes * static_cast<size_t>(slot);
    return Picture{vi.width, vi.height, std::vector<uint8_t>(p, p + frame_bytes)};
  };
  for (int n = 0; n < count; ++n)
    EXPECT_TRUE(SamePixels(got(n), composed[static_cast<size_t>(n)])) << "frame " << n;
  EXPECT_TRUE(SamePixels(got(count), composed[0])) << "frame 0, late";
  for (int slot : {count + 1, count + 2})
    EXPECT_TRUE(SamePixels(got(slot), composed.back())) << "last frame, late";
  munmap(memory, bytes);
}

// Each disposal on the first, a middle and the last image, over a canvas
// the first image covers opaquely and over one it leaves partly
// transparent; one image reaches past the canvas's right and bottom edges.
std::vector<GifSpec> DisposalSpecs() {
  const std::pair<DisposeType, const char*> disposals[] = {
      {NoneDispose, "none"}, {BackgroundDispose, "background"}, {PreviousDispose, "previous"}};
  std::vector<GifSpec> specs;
  for (const bool opaque : {true, false})
    for (const int at : {0, 2, 4})
      for (const auto& [dispose, word] : disposals) {
        GifSpec spec{std::string(opaque ? "opaque" : "transparent") + "_canvas_" + word +
                         "_on_image_" + std::to_string(at),
                     16,
                     10,
                     false,
                     {opaque ? GifFrame{Blocks(16, 10, 0)}
                             : GifFrame{Blocks(10, 7, 0, 3), 2, 1, NoneDispose, true},
                      {Blocks(6, 5, 1), 4, 3},
                      {Blocks(7, 6, 2, 3), 8, 2, NoneDispose, true},
                      {Blocks(6, 4, 3), 12, 7},
                      {Blocks(4, 4, 4, 2), 1, 5, NoneDispose, true}}};
        spec.frames[static_cast<size_t>(at)].dispose = dispose;
        specs.push_back(std::move(spec));
      }
  return specs;
}

INSTANTIATE_TEST_SUITE_P(Gifs, AnimGif, ::testing::ValuesIn(kGifs),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Disposals, AnimGif, ::testing::ValuesIn(DisposalSpecs()),
                         [](const auto& info) { return info.param.name; });

// The fixtures hold what they are meant to show, read from the file's own
// bytes: local tables, interlacing, transparency and each disposal method.
TEST(AnimGifFixtures, HoldTheirFeatures) {
  TempDir dir;
  bool local = false, interlaced = false, transparent = false;
  bool dispose[4] = {};
  for (const GifSpec& spec : kGifs) {
    const std::string file = dir.file(spec.name + ".gif");
    WriteGif(file, spec);
    const std::vector<char> bytes = ReadBytes(file);
    const std::optional<GifWalk> walk =
        GifWalk::Walk(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(walk) << spec.name;
    ASSERT_EQ(walk->count(), spec.frames.size()) << spec.name;
    for (size_t k = 0; k < walk->count(); ++k) {
      const GifWalk::Picture& p = walk->picture(k);
      const uint8_t packed = bytes[p.image.offset + 9];
      local = local || (packed & 0x80);
      interlaced = interlaced || (packed & 0x40);
      if (p.control.size) {
        ASSERT_EQ(static_cast<uint8_t>(bytes[p.control.offset + 1]), 0xF9);
        const uint8_t flags = bytes[p.control.offset + 3];
        transparent = transparent || (flags & 1);
        dispose[(flags >> 2) & 3] = true;
      }
    }
  }
  EXPECT_TRUE(local);
  EXPECT_TRUE(interlaced);
  EXPECT_TRUE(transparent);
  for (int d = 0; d < 4; ++d) EXPECT_TRUE(dispose[d]) << "disposal method " << d;
}

// Files the walk does not take are read as before: a format prefix, another
// extension, a damaged block. Frames still equal the whole-file read.
TEST(AnimGifFallback, OtherNamesAndDamagedFilesReadAsBefore) {
  TempDir dir;
  const GifSpec& spec = kGifs[1];
  WriteGif(dir.file("a.gif"), spec);
  const std::vector<Picture> images = LibraryImages(dir.file("a.gif"), false);
  std::vector<char> bytes = ReadBytes(dir.file("a.gif"));
  WriteBytes(dir.file("a.dat"), bytes);
  // An unknown block introducer where the trailer stood: the walk gives up,
  // the library reads every image and stops there.
  bytes.back() = 0x77;
  bytes.push_back(0x3B);
  WriteBytes(dir.file("odd.gif"), bytes);
  ASSERT_FALSE(GifWalk::Walk(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));

  for (const std::string& name :
       {"gif:" + dir.file("a.dat"), dir.file("a.dat"), dir.file("odd.gif")}) {
    const std::vector<Picture> want = LibraryImages(name, false);
    ASSERT_EQ(want.size(), images.size()) << name;
    ScriptEnvironment env;
    PClip clip = new AnimSource(name.c_str(), false, CS_BGR32, &env);
    const VideoInfo& vi = clip->GetVideoInfo();
    ASSERT_EQ(vi.num_frames, static_cast<int>(want.size())) << name;
    for (int n = 0; n < vi.num_frames; ++n)
      EXPECT_TRUE(SamePixels(FromFrame(*clip->GetFrame(n, &env)),
                             EdgeExtended(want[static_cast<size_t>(n)], vi.width, vi.height)))
          << name << " frame " << n;
  }
}

// The script's coalesce=true reaches the clip through the registered
// parameter string; left out or false, the images are shown as stored, at
// the first image's size rather than the canvas's.
TEST(AnimGifHandler, CoalesceParameterChoosesTheCanvas) {
  TempDir dir;
  const std::string file = dir.file("a.gif");
  const GifSpec& spec = kGifs[6];  // the first image smaller than the canvas
  WriteGif(file, spec);
  const std::vector<Picture> stored = LibraryImages(file, false);
  const std::vector<Picture> composed = LibraryImages(file, true);
  ASSERT_NE(stored[0].width, spec.width);

  RegisteredHost host;
  ScriptEnvironment& env = host.env;
  const AVSValue name = env.SaveString(file);
  const PClip plain = env.Call("trelreadanim", {name}, {}).AsClip();
  const PClip off = env.Call("trelreadanim", {name}, {{"coalesce", false}}).AsClip();
  const PClip on = env.Call("trelreadanim", {name, true}, {}).AsClip();
  for (const PClip& clip : {plain, off}) {
    EXPECT_EQ(clip->GetVideoInfo().width, stored[0].width);
    EXPECT_TRUE(SamePixels(FromFrame(*clip->GetFrame(1, &env)),
                           EdgeExtended(stored[1], stored[0].width, stored[0].height)));
  }
  EXPECT_EQ(on->GetVideoInfo().width, spec.width);
  EXPECT_EQ(on->GetVideoInfo().height, spec.height);
  EXPECT_TRUE(SamePixels(FromFrame(*on->GetFrame(1, &env)), composed[1]));
}

// Images without a control block of their own: the library carries the
// disposal of the last one over to them (but not its transparency), and
// the walk must give them the same.
TEST(AnimGifWalk, ImagesWithoutAControlBlockTakeTheLastDisposal) {
  TempDir dir;
  const std::string full = dir.file("full.gif");
  WriteGif(full, kGifs[3]);  // background disposal, with transparency
  const std::vector<char> bytes = ReadBytes(full);
  const std::optional<GifWalk> walk =
      GifWalk::Walk(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(walk);
  // Drop the control blocks of images 2 and 3.
  std::vector<char> cut;
  uint64_t from = 0;
  for (size_t k : {2, 3}) {
    const GifWalk::Block& c = walk->picture(k).control;
    ASSERT_GT(c.size, 0u);
    cut.insert(cut.end(), bytes.begin() + static_cast<ptrdiff_t>(from),
               bytes.begin() + static_cast<ptrdiff_t>(c.offset));
    from = c.offset + c.size;
  }
  cut.insert(cut.end(), bytes.begin() + static_cast<ptrdiff_t>(from), bytes.end());
  const std::string file = dir.file("cut.gif");
  WriteBytes(file, cut);

  const std::vector<Picture> stored = LibraryImages(file, false);
  const std::vector<Picture> composed = LibraryImages(file, true);
  ScriptEnvironment env;
  PClip plain = new AnimSource(file.c_str(), false, CS_BGR32, &env);
  PClip on = new AnimSource(file.c_str(), true, CS_BGR32, &env);
  ASSERT_EQ(plain->GetVideoInfo().num_frames, static_cast<int>(stored.size()));
  for (size_t n = 0; n < stored.size(); ++n) {
    EXPECT_TRUE(SamePixels(FromFrame(*plain->GetFrame(static_cast<int>(n), &env)),
                           EdgeExtended(stored[n], stored[0].width, stored[0].height)))
        << "frame " << n;
    EXPECT_TRUE(SamePixels(FromFrame(*on->GetFrame(static_cast<int>(n), &env)), composed[n]))
        << "coalesced frame " << n;
  }
}

// A file changed after the clip was made is shown as it now is.
TEST(AnimGifWalk, AChangedFileIsWalkedAnew) {
  TempDir dir;
  const std::string file = dir.file("a.gif");
  WriteGif(file, kGifs[1]);
  ScriptEnvironment env;
  PClip clip = new AnimSource(file.c_str(), false, CS_BGR32, &env);
  clip->GetFrame(1, &env);
  WriteGif(dir.file("b.gif"), kGifs[2]);
  ASSERT_EQ(std::rename(dir.file("b.gif").c_str(), file.c_str()), 0);
  const std::vector<Picture> now = LibraryImages(file, false);
  const VideoInfo& vi = clip->GetVideoInfo();
  for (int n = 0; n < 3; ++n)
    EXPECT_TRUE(SamePixels(FromFrame(*clip->GetFrame(n, &env)),
                           EdgeExtended(now[static_cast<size_t>(n)], vi.width, vi.height)))
        << "frame " << n;
}

}  // namespace

namespace {

// A canvas the library would not make for a picture is not made for
// composing either: a tiny file with a huge screen is refused with the
// reason when the clip is made, and shown as stored without coalesce.
TEST(AnimGifLimits, CanvasesBeyondTheLibrarysLimitsAreRefused) {
  TempDir dir;
  struct Case {
    int width, height;
    const char* reason;
  };
  for (const Case c : {Case{8192, 7000, "is larger than the area limit"},
                       Case{9000, 10, "is wider than the width limit"},
                       Case{10, 9000, "is taller than the height limit"}}) {
    const std::string file = dir.file("huge.gif");
    WriteGif(file,
             {"huge", c.width, c.height, false, {{Blocks(1, 1, 0)}, {Blocks(1, 1, 1), 5, 5}}});
    ScriptEnvironment env;
    try {
      PClip clip = new AnimSource(file.c_str(), true, CS_BGR32, &env);
      ADD_FAILURE() << c.width << "x" << c.height << " was composed";
    } catch (const AvisynthError& e) {
      const std::string want = "trelreadanim: cannot compose the images of \"" + file +
                               "\": canvas " + std::to_string(c.width) + "x" +
                               std::to_string(c.height) + " " + c.reason;
      EXPECT_EQ(std::string(e.msg).substr(0, want.size()), want) << e.msg;
    }
    PClip plain = new AnimSource(file.c_str(), false, CS_BGR32, &env);
    EXPECT_EQ(plain->GetVideoInfo().width, 1);
  }
}

}  // namespace
