// What a worker process and the command tell each other over the worker's
// socket. From the worker: a frame ready in one of its shared slots, a frame
// written to its file, or the error that ended it. From the command: a slot
// written out and free again. A record is a fixed header and `size` bytes
// of text; frames themselves never pass through the socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trel::cli {

struct WorkerRecord {
  // kUnreadable comes before the record of a frame that had no readable file.
  enum Type : char {
    kFrame = 'F',
    kDone = 'D',
    kError = 'E',
    kUnreadable = 'U',
    kFree = 'R',
  };

  Type type = kError;
  int frame = 0;              // kFrame, kDone, kUnreadable, kFree: the frame
  int status = 0;             // kError: the exit status the worker chose
  int slot = 0;               // kFrame, kFree: which of the worker's slots
  size_t size = 0;            // kFrame: the frame's bytes in the slot; else the text's
  std::vector<uint8_t> data;  // kError: the message

  // Raises std::runtime_error when the socket fails (the other side has
  // gone, say). Never raises SIGPIPE.
  static void Send(int fd, Type type, int frame, int slot, const void* data, size_t size);
  // The worker's last record: its exit status and why.
  static void SendError(int fd, int status, const std::string& message);

  // False at the end of the socket, or on a record that makes no sense.
  // Reads the text of kError records as well.
  static bool Receive(int fd, WorkerRecord* out);

  std::string text() const { return std::string(data.begin(), data.end()); }
};

}  // namespace trel::cli
