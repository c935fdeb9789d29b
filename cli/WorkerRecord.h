// What a worker process and the command tell each other over the worker's
// socket. From the worker: a frame ready in its shared memory, a frame
// written to its file, or the error that ended it. From the command: a frame
// written out, whose memory the worker may use again. A record is a fixed
// header and `size` bytes of text; frames themselves never pass through the
// socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trel::cli {

struct WorkerRecord {
  // kUnreadable comes before the record of a frame that had no readable file,
  // kHeld before that of one that showed another file's picture instead.
  enum Type : char {
    kFrame = 'F',
    kDone = 'D',
    kError = 'E',
    kUnreadable = 'U',
    kHeld = 'H',
    kFree = 'R',
  };

  // kFrame: where the frame lies in the worker's shared memory, a block of
  // `bytes` at `offset` in its file, and the frame's layout in the block.
  struct Layout {
    uint64_t offset = 0;
    uint64_t bytes = 0;
    int32_t start = 0;  // the bottom row's first byte
    int32_t pitch = 0;
    int32_t row_size = 0;
    int32_t height = 0;
  };

  Type type = kError;
  int frame = 0;              // kFrame, kDone, kUnreadable, kHeld, kFree: the frame
  int status = 0;             // kError: the exit status the worker chose
  Layout layout;              // kFrame
  std::vector<uint8_t> data;  // kError: the message

  // Each raises std::runtime_error when the socket fails (the other side
  // has gone, say). Never raises SIGPIPE.
  static void Send(int fd, Type type, int frame);
  static void SendFrame(int fd, int frame, const Layout& layout);
  // The worker's last record: its exit status and why.
  static void SendError(int fd, int status, const std::string& message);

  // False at the end of the socket, or on a record that makes no sense.
  // Reads the text of kError records as well.
  static bool Receive(int fd, WorkerRecord* out);

  std::string text() const { return std::string(data.begin(), data.end()); }
};

}  // namespace trel::cli
