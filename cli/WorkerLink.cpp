#include "cli/WorkerLink.h"

#include <stdexcept>
#include <utility>

#include "cli/TopDown.h"
#include "cli/WorkerRecord.h"

namespace trel::cli {

WorkerLink::WorkerLink(int fd, int index, int count, std::vector<FrameSlot*> slots)
    : fd_(fd), index_(index), count_(count), slots_(std::move(slots)), free_(slots_.size(), true) {}

int WorkerLink::TakeSlot() {
  for (;;) {
    for (size_t s = 0; s < free_.size(); ++s)
      if (free_[s]) return static_cast<int>(s);
    WorkerRecord r;
    if (!WorkerRecord::Receive(fd_, &r) || r.type != WorkerRecord::kFree || r.slot < 0 ||
        static_cast<size_t>(r.slot) >= free_.size())
      throw std::runtime_error("the command has gone");
    free_[static_cast<size_t>(r.slot)] = true;
  }
}

void WorkerLink::SendFrame(int n, const VideoFrame& frame) {
  const size_t bytes =
      static_cast<size_t>(frame.GetRowSize()) * static_cast<size_t>(frame.GetHeight());
  const int s = TakeSlot();
  FrameSlot& slot = *slots_[static_cast<size_t>(s)];
  if (bytes > slot.size())
    throw std::runtime_error("frame " + std::to_string(n) + " is larger than the clip's frames");
  CopyTopDown(frame, slot.data());
  free_[static_cast<size_t>(s)] = false;
  WorkerRecord::Send(fd_, WorkerRecord::kFrame, n, s, nullptr, bytes);
}

void WorkerLink::SendDone(int n) { WorkerRecord::Send(fd_, WorkerRecord::kDone, n, 0, nullptr, 0); }

void WorkerLink::SendUnreadable(int n) {
  WorkerRecord::Send(fd_, WorkerRecord::kUnreadable, n, 0, nullptr, 0);
}

void WorkerLink::SendError(int status, const std::string& message) {
  try {
    WorkerRecord::SendError(fd_, status, message);
  } catch (const std::exception&) {
  }
}

}  // namespace trel::cli
