#include "cli/WorkerRecord.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace trel::cli {

namespace {

struct Header {
  char type;
  int32_t frame;
  int32_t slot;
  uint64_t size;
} __attribute__((packed));

// Error texts are short; anything longer is a damaged record.
constexpr uint64_t kMaxText = 1 << 20;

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

void WorkerRecord::Send(int fd, Type type, int frame, int slot, const void* data, size_t size) {
  const bool text = type == kError;
  const Header h{type, frame, slot, text ? std::min<uint64_t>(size, kMaxText) : size};
  SendFully(fd, &h, sizeof h);
  if (text) SendFully(fd, data, h.size);
}

void WorkerRecord::SendError(int fd, int status, const std::string& message) {
  // The header's number field carries the status of an error record.
  Send(fd, kError, status, 0, message.data(), message.size());
}

bool WorkerRecord::Receive(int fd, WorkerRecord* out) {
  Header h{};
  if (!ReadFully(fd, &h, sizeof h)) return false;
  if (h.type != kFrame && h.type != kDone && h.type != kError && h.type != kUnreadable &&
      h.type != kFree)
    return false;
  out->type = static_cast<Type>(h.type);
  const bool error = out->type == kError;
  out->frame = error ? 0 : h.frame;
  out->status = error ? h.frame : 0;
  out->slot = h.slot;
  out->size = h.size;
  out->data.clear();
  if (out->type != kError) return true;
  if (h.size > kMaxText) return false;
  out->data.resize(h.size);
  return ReadFully(fd, out->data.data(), h.size);
}

}  // namespace trel::cli
