// The frame pool's buffers move to another memory when told to: new frames
// come from it, free buffers go back where they came from at once, and one
// still in use goes back only after its last release. NewVideoFrame sizes
// frames for their pixel type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "host/FramePool.h"
#include "host/ScriptEnvironment.h"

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

// NewVideoFrame as the real host sizes it: 8 bytes a pixel for RGB64, 4
// for RGB32, rows 64-byte aligned; other types are refused.
TEST(NewVideoFrame, RowsAreSizedForThePixelType) {
  ScriptEnvironment env;
  VideoInfo vi;
  vi.width = 37;
  vi.height = 5;
  const struct {
    int pixel_type;
    int row_size, pitch;
  } cases[] = {{CS_BGR32, 148, 192}, {CS_BGR64, 296, 320}};
  for (const auto& c : cases) {
    vi.pixel_type = c.pixel_type;
    const PVideoFrame f = env.NewVideoFrame(vi, 16);
    EXPECT_EQ(f->GetRowSize(), c.row_size);
    EXPECT_EQ(f->GetPitch(), c.pitch);
    EXPECT_EQ(f->GetHeight(), 5);
    EXPECT_EQ(f->pixel_type, c.pixel_type);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f->GetReadPtr()) % 64, 0u);
    EXPECT_GE(f->GetFrameBuffer()->data_size, c.pitch * 5);
  }
  vi.pixel_type = CS_YV12;
  EXPECT_THROW(env.NewVideoFrame(vi, 16), AvisynthError);
}

}  // namespace
}  // namespace trel::host
