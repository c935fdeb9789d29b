// What a worker process tells the command over its pipe: a frame's bytes,
// a frame written to its file, or the error that ended it. A record is a
// fixed header and `size` bytes of data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/avisynth.h"

struct WorkerRecord {
  // kUnreadable comes before the record of a frame that had no readable file.
  enum Type : char { kFrame = 'F', kDone = 'D', kError = 'E', kUnreadable = 'U' };

  Type type = kError;
  int frame = 0;  // for kError: the exit status the worker chose
  size_t size = 0;
  std::vector<uint8_t> data;  // filled by ReceiveData

  // Each raises std::runtime_error when the pipe fails (EPIPE included: the
  // command has gone, and the worker should end).
  static void Send(int fd, Type type, int frame, const void* data, size_t size);
  // A kFrame record of the frame's rows, top row first, without padding.
  static void SendFrame(int fd, int frame, const VideoFrame& pixels);

  // False at the end of the pipe. The data stays in the pipe until
  // ReceiveData or Forward takes it.
  static bool ReceiveHeader(int fd, WorkerRecord* out);
  // False when the pipe ends before the data does.
  static bool ReceiveData(int fd, WorkerRecord* out);

  std::string text() const { return std::string(data.begin(), data.end()); }
};
