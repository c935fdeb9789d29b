/*
 * Lends frames by keeping a reference: SendFrame sends a frame's place and layout, then holds the
 * frame in lent_ until a kFree record with its number returns.
 */
#include "cli/WorkerLink.h"

#include <algorithm>
#include <stdexcept>

#include "cli/WorkerRecord.h"

namespace trel::cli {

namespace {

// Two frames lent let a worker make its next frame while the command writes
// the last one out; more only hold more memory.
constexpr size_t kLent = 2;

}  // namespace

WorkerLink::WorkerLink(int fd, int index, FrameClaims* claims, SharedFrames* frames)
    : fd_(fd), index_(index), claims_(claims), frames_(frames) {}

void WorkerLink::SendFrame(int n, const PVideoFrame& frame) {
  SharedFrames::Place place;
  const VideoFrameBuffer* vfb = frame->GetFrameBuffer();
  if (!frames_ || !frames_->Find(vfb->data, &place))
    throw std::runtime_error("frame " + std::to_string(n) +
                             " was not made in the memory shared with the command");
  // Only this loop reads the command's records, so kFree records wait in the socket until two
  // frames are out. With 4 and 5 lent, sending 6 blocks until either is given back. Any other
  // record, or the end of the socket, counts as the command being gone.
  while (lent_.size() >= kLent) {
    WorkerRecord r;
    if (!WorkerRecord::Receive(fd_, &r) || r.type != WorkerRecord::kFree)
      throw std::runtime_error("the command has gone");
    lent_.erase(std::remove_if(lent_.begin(), lent_.end(),
                               [&r](const auto& l) { return l.first == r.frame; }),
                lent_.end());
  }
  WorkerRecord::Layout layout;
  layout.offset = place.offset;
  layout.bytes = place.bytes;
  // Counted from the start of the block, since the command maps the block at an address of its
  // own.
  layout.start = static_cast<int32_t>(frame->GetReadPtr() - vfb->data);
  layout.pitch = frame->GetPitch();
  layout.row_size = frame->GetRowSize();
  layout.height = frame->GetHeight();
  WorkerRecord::SendFrame(fd_, n, layout);
  // This reference keeps the buffer from being reused while the command reads it.
  lent_.emplace_back(n, frame);
}

void WorkerLink::SendDone(int n) { WorkerRecord::Send(fd_, WorkerRecord::kDone, n); }

void WorkerLink::SendUnreadable(int n) { WorkerRecord::Send(fd_, WorkerRecord::kUnreadable, n); }

void WorkerLink::SendHeld(int n) { WorkerRecord::Send(fd_, WorkerRecord::kHeld, n); }

void WorkerLink::SendError(int status, const std::string& message) {
  try {
    WorkerRecord::SendError(fd_, status, message);
  } catch (const std::exception&) {
  }
}

}  // namespace trel::cli
