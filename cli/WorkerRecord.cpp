#include "cli/WorkerRecord.h"

#include "cli/WriteFully.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace {

struct Header {
  char type;
  int32_t frame;
  uint64_t size;
} __attribute__((packed));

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

}  // namespace

void WorkerRecord::Send(int fd, Type type, int frame, const void* data, size_t size) {
  Header h{type, frame, size};
  iovec parts[2] = {{&h, sizeof h}, {const_cast<void*>(data), size}};
  if (const int error = WriteFully(fd, parts, 2))
    throw std::runtime_error(std::string("worker pipe: ") + std::strerror(error));
}

bool WorkerRecord::Receive(int fd, WorkerRecord* out) {
  Header h{};
  if (!ReadFully(fd, &h, sizeof h)) return false;
  if (h.type != kFrame && h.type != kDone && h.type != kError) return false;
  if (h.size > (uint64_t{1} << 34)) return false;
  out->type = static_cast<Type>(h.type);
  out->frame = h.frame;
  out->data.resize(h.size);
  return ReadFully(fd, out->data.data(), h.size);
}
