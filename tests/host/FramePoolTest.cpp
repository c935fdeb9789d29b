// The frame pool's buffers move to another memory when told to: new frames
// come from it, free buffers go back where they came from at once, and one
// still in use goes back only after its last release.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "host/FramePool.h"

namespace trel::host {
namespace {

class CountingMemory : public FrameMemory {
 public:
  uint8_t* Take(size_t bytes) override {
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
    held[p] = bytes;
    return p;
  }
  void Give(uint8_t* data, size_t bytes) override {
    ASSERT_EQ(held.count(data), 1u);
    EXPECT_EQ(held[data], bytes);
    held.erase(data);
    std::free(data);
  }
  bool Holds(const PVideoFrame& f) const { return held.count(f->GetFrameBuffer()->data) == 1; }
  std::map<uint8_t*, size_t> held;
};

TEST(FramePool, NewFramesComeFromTheMemoryItIsGiven) {
  CountingMemory memory;
  {
    FramePool pool;
    PVideoFrame kept = pool.New(40, 3, 64, {});
    pool.New(40, 3, 64, {});  // released at once: a free heap buffer
    pool.UseMemory(&memory);

    PVideoFrame a = pool.New(40, 3, 64, std::uint8_t{7});
    PVideoFrame b = pool.New(40, 3, 64, {});
    EXPECT_TRUE(memory.Holds(a));
    EXPECT_TRUE(memory.Holds(b));
    EXPECT_FALSE(memory.Holds(kept));
    EXPECT_EQ(memory.held.size(), 2u);
    EXPECT_EQ(a->GetReadPtr()[64 * 3 - 1], 7);

    // The heap buffer, once free, is remade from the memory.
    kept = nullptr;
    PVideoFrame c = pool.New(40, 3, 64, {});
    EXPECT_TRUE(memory.Holds(c));
    EXPECT_EQ(memory.held.size(), 3u);

    // Back on the heap: the memory's free buffers are given back.
    a = nullptr;
    pool.UseMemory(nullptr);
    EXPECT_EQ(memory.held.size(), 2u);
    EXPECT_FALSE(memory.Holds(pool.New(40, 3, 64, {})));
  }
  // The pool gives back the rest when it goes.
  EXPECT_TRUE(memory.held.empty());
}

}  // namespace
}  // namespace trel::host
