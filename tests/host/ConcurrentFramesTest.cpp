// Frames made on several threads at once, as a frame server's prefetching
// does: with its own clip instances for each thread, and with one instance
// of each clip that every thread calls at once (the mode the plug-in
// declares). Every frame must equal the one made alone, with the library
// set up and torn down around them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/Session.h"
#include "tests/support/FrameBytes.h"
#include "tests/support/Picture.h"
#include "tests/support/TempDir.h"

using namespace trel::host;

namespace {

const std::string kPlugin = TREL_BUILD_DIR "/libtrel.so";
constexpr int kThreads = 4;
constexpr int kFrames = 8;
constexpr int kRounds = 4;

using Instances = std::vector<PClip>;

class ConcurrentFrames : public ::testing::Test {
 protected:
  ConcurrentFrames() {
    for (int i = 0; i < kFrames; ++i)
      if (i != 3)
        WritePicture(dir_.file("s" + std::to_string(i) + ".png"), Pattern(33, 21, i), false);
    // Another size, so that some frames are resampled.
    WritePicture(dir_.file("s5.png"), Pattern(20, 30, 5), false);
    WritePicture(dir_.file("p.png"), Pattern(17, 9, 40, true));
    // Images smaller than the canvas, so that coalescing composes.
    std::vector<Picture> images;
    for (int i = 0; i < kFrames; ++i) images.push_back(Pattern(12 + i, 10, 60 + i, i % 2 == 0));
    WriteImages(dir_.file("a.gif"), images);
  }

  Instances Make() {
    ScriptEnvironment& env = s_.env();
    const AVSValue seq = env.Call("trelreadseq", {env.SaveString(dir_.file("s%d.png"))},
                                  {{"stop", kFrames - 1}, {"textmode", 1}, {"posy", -2}});
    const char* gif = env.SaveString(dir_.file("a.gif"));
    return {seq.AsClip(),
            env.Call("trelmog", {seq, "-blur", "0x1"}, {}).AsClip(),
            env.Call("trelmog", {seq, "-resize", "50%"}, {}).AsClip(),
            env.Call("trelreadpic", {env.SaveString(dir_.file("p.png"))}, {}).AsClip(),
            env.Call("trelreadanim", {gif}, {}).AsClip(),
            env.Call("trelreadanim", {gif}, {{"coalesce", true}}).AsClip()};
  }

  // Runs kThreads threads over the instances `of` gives each thread, and
  // counts the frames that differ from the ones made alone.
  template <class Of>
  int WrongFrames(Of of) {
    // One thread first: the frames every other run must give.
    const Instances alone = Make();
    std::vector<std::vector<Picture>> want(alone.size());
    for (size_t c = 0; c < alone.size(); ++c)
      for (int n = 0; n < kFrames; ++n)
        want[c].push_back(FromFrame(*alone[c]->GetFrame(n, &s_.env())));

    std::atomic<int> made{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        const Instances& clips = of(t);
        for (int r = 0; r < kRounds; ++r)
          for (int i = 0; i < kFrames; ++i)
            for (size_t c = 0; c < want.size(); ++c) {
              // Each thread walks the clips and frames from another
              // starting point, so that different requests overlap.
              const size_t k = (c + t) % want.size();
              const int n = (i + t * r) % kFrames;
              const Picture got = FromFrame(*clips[k]->GetFrame(n, &s_.env()));
              ++made;
              if (got.width != want[k][n].width || got.bgra != want[k][n].bgra) ++wrong;
            }
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(made.load(), kThreads * kRounds * kFrames * static_cast<int>(want.size()));
    return wrong.load();
  }

  TempDir dir_;
  Session s_{kPlugin};
};

TEST_F(ConcurrentFrames, EachThreadWithItsOwnInstances) {
  std::vector<Instances> per_thread;
  for (int t = 0; t < kThreads; ++t) per_thread.push_back(Make());
  EXPECT_EQ(WrongFrames([&](int t) -> const Instances& { return per_thread[t]; }), 0);
}

TEST_F(ConcurrentFrames, OneInstanceCalledFromEveryThread) {
  const Instances shared = Make();
  EXPECT_EQ(WrongFrames([&](int) -> const Instances& { return shared; }), 0);
}

}  // namespace
