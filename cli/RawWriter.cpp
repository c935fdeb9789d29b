/*
 * Sends frames as headerless bytes and builds the arguments that describe them to the reader. Send
 * hands back an error number, which Check turns into an exception.
 */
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

std::vector<std::string> RawWriter::InputArguments(const VideoInfo& vi, const InputOptions& names) {
  // The rate stays a fraction, such as 30000/1001, so nothing is rounded.
  return {"-f",
          "rawvideo",
          names.pixel_format,
          vi.pixel_type == CS_BGR64 ? "bgra64le" : "bgra",
          names.size,
          std::to_string(vi.width) + "x" + std::to_string(vi.height),
          names.rate,
          std::to_string(vi.fps_numerator) + "/" + std::to_string(vi.fps_denominator),
          "-i",
          "-"};
}

void RawWriter::Check(int error) {
  // A reader that has gone gets its own type, apart from real failures. With SIGPIPE at its
  // default the signal would end the process before this is reached.
  if (error == EPIPE) throw Closed{};
  if (error != 0)
    throw std::runtime_error(std::string("cannot write standard output: ") + std::strerror(error));
}

}  // namespace trel::cli
