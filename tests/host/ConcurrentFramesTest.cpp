// Frames made on several threads at once, each thread with its own clip
// instances, as a frame server's prefetching does: every frame must equal
// the one made alone, with the library set up and torn down around them.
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

struct Instances {
  std::vector<PClip> clips;
};

TEST(ConcurrentFrames, EveryThreadGetsTheOneThreadFrames) {
  TempDir dir;
  for (int i = 0; i < kFrames; ++i)
    if (i != 3) WritePicture(dir.file("s" + std::to_string(i) + ".png"), Pattern(33, 21, i), false);
  // Another size, so that some frames are resampled.
  WritePicture(dir.file("s5.png"), Pattern(20, 30, 5), false);
  const std::string pic = dir.file("p.png");
  WritePicture(pic, Pattern(17, 9, 40, true));

  Session s(kPlugin);
  ScriptEnvironment& env = s.env();
  const std::string pattern = dir.file("s%d.png");
  auto make = [&] {
    Instances in;
    const AVSValue seq = env.Call("trelreadseq", {env.SaveString(pattern)},
                                  {{"stop", kFrames - 1}, {"textmode", 1}, {"posy", -2}});
    in.clips.push_back(seq.AsClip());
    in.clips.push_back(env.Call("trelmog", {seq, "-blur", "0x1"}, {}).AsClip());
    in.clips.push_back(env.Call("trelmog", {seq, "-resize", "50%"}, {}).AsClip());
    in.clips.push_back(env.Call("trelreadpic", {env.SaveString(pic)}, {}).AsClip());
    return in;
  };

  // One thread first: the frames every other run must give.
  const Instances alone = make();
  std::vector<std::vector<Picture>> want(alone.clips.size());
  for (size_t c = 0; c < alone.clips.size(); ++c)
    for (int n = 0; n < kFrames; ++n)
      want[c].push_back(FromFrame(*alone.clips[c]->GetFrame(n, &env)));

  std::vector<Instances> per_thread;
  for (int t = 0; t < kThreads; ++t) per_thread.push_back(make());

  std::atomic<int> made{0}, wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r)
        for (int n = 0; n < kFrames; ++n)
          for (size_t c = 0; c < want.size(); ++c) {
            // Each thread walks the clips from another starting point, so
            // that different functions overlap.
            const size_t k = (c + t) % want.size();
            const Picture got = FromFrame(*per_thread[t].clips[k]->GetFrame(n, &env));
            ++made;
            if (got.width != want[k][n].width || got.bgra != want[k][n].bgra) ++wrong;
          }
    });
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(made.load(), kThreads * kRounds * kFrames * static_cast<int>(want.size()));
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
