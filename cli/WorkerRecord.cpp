#include "cli/WorkerRecord.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

#include "cli/WriteFully.h"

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

void SendParts(int fd, std::vector<iovec>& parts) {
  if (const int error = WriteFully(fd, parts.data(), static_cast<int>(parts.size())))
    throw std::runtime_error(std::string("worker pipe: ") + std::strerror(error));
}

}  // namespace

void WorkerRecord::Send(int fd, Type type, int frame, const void* data, size_t size) {
  Header h{type, frame, size};
  std::vector<iovec> parts = {{&h, sizeof h}, {const_cast<void*>(data), size}};
  SendParts(fd, parts);
}

void WorkerRecord::SendFrame(int fd, int frame, const VideoFrame& pixels) {
  const int height = pixels.GetHeight();
  const auto row = static_cast<size_t>(pixels.GetRowSize());
  Header h{kFrame, frame, row * static_cast<size_t>(height)};
  // Rows go from the frame into the pipe, bottom-up layout undone, no copy.
  std::vector<iovec> parts = {{&h, sizeof h}};
  for (int y = 0; y < height; ++y)
    parts.push_back({const_cast<uint8_t*>(pixels.GetReadPtr()) +
                         static_cast<ptrdiff_t>(height - 1 - y) * pixels.GetPitch(),
                     row});
  SendParts(fd, parts);
}

bool WorkerRecord::ReceiveHeader(int fd, WorkerRecord* out) {
  Header h{};
  if (!ReadFully(fd, &h, sizeof h)) return false;
  if (h.type != kFrame && h.type != kDone && h.type != kError && h.type != kUnreadable)
    return false;
  if (h.size > (uint64_t{1} << 34)) return false;
  out->type = static_cast<Type>(h.type);
  out->frame = h.frame;
  out->size = h.size;
  out->data.clear();
  return true;
}

bool WorkerRecord::ReceiveData(int fd, WorkerRecord* out) {
  out->data.resize(out->size);
  return ReadFully(fd, out->data.data(), out->size);
}
