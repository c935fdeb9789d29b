#include "cli/RawWriter.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/TopDown.h"
#include "cli/WriteFully.h"

namespace trel::cli {

int RawWriter::Send(int fd, const VideoFrame& frame) {
  // Rows go out straight from the frame, top row first: no copy.
  const int height = frame.GetHeight();
  std::vector<iovec> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[y] = {const_cast<uint8_t*>(TopDownRow(frame, y)), static_cast<size_t>(frame.GetRowSize())};
  return WriteFully(fd, rows.data(), height);
}

void RawWriter::Check(int error) {
  if (error == EPIPE) throw Closed{};
  if (error != 0)
    throw std::runtime_error(std::string("cannot write standard output: ") + std::strerror(error));
}

}  // namespace trel::cli
