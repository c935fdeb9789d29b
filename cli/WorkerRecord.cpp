/*
 * Turns records into bytes on a stream socket and back. Each is one fixed header, and only kError
 * has text after it, so a reader knows from the header alone where the next record starts.
 */
#include "cli/WorkerRecord.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace trel::cli {

namespace {

// Packed, so the fields take 45 bytes with no padding between them. Both ends must share this
// layout and byte order, as a forked worker does.
struct Header {
  char type;
  int32_t frame;  // an error's exit status
  uint64_t offset;
  uint64_t bytes;
  int32_t start;
  int32_t pitch;
  int32_t row_size;
  int32_t height;
  uint64_t size;  // an error's text
} __attribute__((packed));

// Fields that a record type does not use go out as zero.
Header Of(WorkerRecord::Type type, int frame) {
  Header h{};
  h.type = type;
  h.frame = frame;
  return h;
}

// Error texts are short; anything longer is a damaged record.
constexpr uint64_t kMaxText = 1 << 20;

// False for a read error as well as for the end, even when part of the record has already arrived.
bool ReadFully(int fd, void* buf, size_t size) {
  auto* p = static_cast<uint8_t*>(buf);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void SendFully(int fd, const void* buf, size_t size) {
  const auto* p = static_cast<const uint8_t*>(buf);
  while (size > 0) {
    const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(std::string("worker socket: ") + std::strerror(errno));
    p += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

void WorkerRecord::Send(int fd, Type type, int frame) {
  const Header h = Of(type, frame);
  SendFully(fd, &h, sizeof h);
}

void WorkerRecord::SendFrame(int fd, int frame, const Layout& layout) {
  Header h = Of(kFrame, frame);
  h.offset = layout.offset;
  h.bytes = layout.bytes;
  h.start = layout.start;
  h.pitch = layout.pitch;
  h.row_size = layout.row_size;
  h.height = layout.height;
  SendFully(fd, &h, sizeof h);
}

void WorkerRecord::SendError(int fd, int status, const std::string& message) {
  Header h = Of(kError, status);
  // Cut to the limit, because Receive refuses a longer text and the message would be lost.
  h.size = std::min<uint64_t>(message.size(), kMaxText);
  SendFully(fd, &h, sizeof h);
  SendFully(fd, message.data(), h.size);
}

bool WorkerRecord::Receive(int fd, WorkerRecord* out) {
  Header h{};
  if (!ReadFully(fd, &h, sizeof h)) return false;
  if (h.type != kFrame && h.type != kDone && h.type != kError && h.type != kUnreadable &&
      h.type != kHeld && h.type != kFree)
    return false;
  out->type = static_cast<Type>(h.type);
  const bool error = out->type == kError;
  // The header's frame field holds the status in a kError record: a 2 there gives frame 0 and
  // status 2.
  out->frame = error ? 0 : h.frame;
  out->status = error ? h.frame : 0;
  out->layout = Layout{h.offset, h.bytes, h.start, h.pitch, h.row_size, h.height};
  out->data.clear();
  if (out->type != kError) return true;
  // Checked before the resize, so that a damaged size cannot ask for a huge allocation.
  if (h.size > kMaxText) return false;
  out->data.resize(h.size);
  return ReadFully(fd, out->data.data(), h.size);
}

}  // namespace trel::cli
