// The memory a worker makes its frames in, shared with the command: one
// memory file per worker, made before the fork, which the worker grows a
// block at a time and the command maps as blocks show up in records. A
// finished frame is handed over as where it lies, never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "host/FrameMemory.h"

namespace trel::cli {

class SharedFrames : public host::FrameMemory {
 public:
  // Where a frame's buffer lies in the file.
  struct Place {
    uint64_t offset = 0;
    uint64_t bytes = 0;
  };

  // Raises std::runtime_error when the system refuses the file.
  SharedFrames();
  ~SharedFrames() override;
  SharedFrames(const SharedFrames&) = delete;
  SharedFrames& operator=(const SharedFrames&) = delete;

  // The worker's side: the frame pool's memory.
  uint8_t* Take(size_t bytes) override;
  void Give(uint8_t* data, size_t bytes) override;
  // The block whose memory starts at data, if it is one of ours.
  bool Find(const uint8_t* data, Place* place) const;

  // The command's side: the block at `place`, mapped the first time it is
  // asked for. Null when the place is not one the worker has made.
  const uint8_t* Map(const Place& place);

  // Drops the file and every mapping, in a worker that serves others.
  void Close();

 private:
  struct Block {
    uint8_t* data = nullptr;
    uint64_t bytes = 0;
    bool free = false;
  };

  int fd_ = -1;
  uint64_t end_ = 0;
  std::map<uint64_t, Block> blocks_;  // by offset in the file
};

}  // namespace trel::cli
