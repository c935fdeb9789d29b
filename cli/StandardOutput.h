// The command's real standard output, moved off descriptor 1 at start-up.
// Library calls may print on descriptor 1 (an option such as -identify, a
// converter); with descriptor 1 pointing at standard error instead, nothing
// they print can land in the frame stream or a worker's channel.
#pragma once

namespace trel::cli {

class StandardOutput {
 public:
  // First thing in main, before anything can print.
  static void Divert();
  // The real output: -1 when the command was started without one.
  static int fd();
  // In a worker, which writes nothing there: the reader then sees the end
  // of the stream as soon as the command itself ends.
  static void Close();
};

}  // namespace trel::cli
