/*
 * Hands out video frames and pixel buffers from two lists that grow on demand and reuse entries
 * whose count has dropped to 0. New pairs a free frame with a free buffer, while View puts a free
 * frame on a buffer already in use. Both pick and count their entries under one lock, since a
 * count of 0 is all that marks an entry as free.
 */
#include "host/FramePool.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace trel::host {

namespace {

// Rows start 64-byte aligned, as the real host's do.
constexpr size_t kAlign = 64;

// Holders drop their counts on their own threads without the pool's lock, so the read has to be
// atomic.
long Count(const long& c) { return __atomic_load_n(&c, __ATOMIC_SEQ_CST); }

void Attach(VideoFrame* f, VideoFrameBuffer* b, int offset, int pitch, int row_size, int height,
            int pixel_type) {
  // Clears the count too, so f must be a free frame.
  std::memset(f, 0, sizeof *f);
  f->vfb = b;
  f->offset = offset;
  f->pitch = pitch;
  f->row_size = row_size;
  f->height = height;
  f->pixel_type = pixel_type;
}

// Rounds up to whole 64-byte blocks, which aligned_alloc needs as its size: 100 becomes 163 / 64 *
// 64 = 128, and 128 stays 128.
size_t Rounded(size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

}  // namespace

FramePool::~FramePool() {
  for (Buffer& b : buffers_) Release(b);
}

void FramePool::Release(Buffer& b) {
  uint8_t* data = b.vfb->data;
  // data_size holds the size before rounding, so it is rounded again here to give back the same
  // byte count that was taken.
  const size_t bytes = Rounded(static_cast<size_t>(b.vfb->data_size));
  b.vfb->data = nullptr;
  b.vfb->data_size = 0;
  if (!data) return;
  if (b.from)
    b.from->Give(data, bytes);
  else
    std::free(data);
}

void FramePool::UseMemory(FrameMemory* memory) {
  std::lock_guard<std::mutex> hold(lock_);
  memory_ = memory;
  for (Buffer& b : buffers_)
    if (Count(b.vfb->refcount) == 0 && b.from != memory) Release(b);
}

VideoFrame* FramePool::FreeFrame() {
  for (auto& f : frames_)
    if (Count(f->refcount) == 0) return f.get();
  frames_.push_back(std::make_unique<VideoFrame>());
  return frames_.back().get();
}

VideoFrameBuffer* FramePool::FreeBuffer(size_t bytes) {
  Buffer* spare = nullptr;
  for (Buffer& b : buffers_) {
    if (Count(b.vfb->refcount) != 0) continue;
    // Only an exact size from the current memory is reused as it is. An entry left without data by
    // Release never matches, but can still serve as the spare.
    if (b.vfb->data && static_cast<size_t>(b.vfb->data_size) == bytes && b.from == memory_)
      return b.vfb.get();
    spare = &b;
  }
  if (!spare) {
    buffers_.push_back(Buffer{std::make_unique<VideoFrameBuffer>(), nullptr});
    spare = &buffers_.back();
  }
  // A free buffer of another size is remade rather than kept beside a new
  // one, so the pool stays as large as the frames alive at once.
  Release(*spare);
  BYTE* data = memory_ ? memory_->Take(Rounded(bytes))
                       : static_cast<BYTE*>(std::aligned_alloc(kAlign, Rounded(bytes)));
  if (!data) throw std::bad_alloc();
  spare->vfb->data = data;
  spare->vfb->data_size = static_cast<int>(bytes);
  spare->from = memory_;
  return spare->vfb.get();
}

PVideoFrame FramePool::New(int row_size, int height, int pitch, std::optional<uint8_t> fill,
                           int pixel_type) {
  const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(height);
  PVideoFrame frame;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // An empty frame still gets a real block of 64 bytes, so its data pointer is not null.
    VideoFrameBuffer* b = FreeBuffer(bytes == 0 ? kAlign : bytes);
    VideoFrame* f = FreeFrame();
    Attach(f, b, 0, pitch, row_size, height, pixel_type);
    b->refcount = 1;
    // Counted before the lock is let go, or another thread could take it.
    frame = f;
  }
  // The frame is counted by now, so the filling can run outside the lock without holding up other
  // threads.
  BYTE* data = frame->vfb->data;
  if (fill) {
    std::memset(data, *fill, bytes);
  } else if (pitch > row_size) {
    // With a row size of 400 and a pitch of 448, this clears bytes 400 to 447 of each row. The
    // pixels keep whatever a reused buffer held.
    for (int k = 0; k < height; ++k)
      std::memset(data + static_cast<size_t>(k) * pitch + row_size, 0,
                  static_cast<size_t>(pitch - row_size));
  }
  return frame;
}

PVideoFrame FramePool::View(const PVideoFrame& src, int rel_offset, int pitch, int row_size,
                            int height) {
  std::lock_guard<std::mutex> hold(lock_);
  VideoFrame* f = FreeFrame();
  // The offset adds to that of src, so a view of a view still counts from the start of the buffer.
  Attach(f, src->vfb, src->offset + rel_offset, pitch, row_size, height, src->pixel_type);
  __atomic_add_fetch(&src->vfb->refcount, 1, __ATOMIC_SEQ_CST);
  // The returned PVideoFrame is built before the lock is let go, so the frame is counted by the
  // time another thread can look for a free one.
  return PVideoFrame(f);
}

}  // namespace trel::host
