// What a worker process tells the command over its pipe: a frame's bytes,
// a frame written to its file, or the error that ended it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WorkerRecord {
  enum Type : char { kFrame = 'F', kDone = 'D', kError = 'E' };

  Type type = kError;
  int frame = 0;  // for kError: the exit status the worker chose
  std::vector<uint8_t> data;

  // Raises std::runtime_error when the pipe fails (EPIPE included: the
  // command has gone, and the worker should end).
  static void Send(int fd, Type type, int frame, const void* data, size_t size);
  // False at the end of the pipe, also in the middle of a record.
  static bool Receive(int fd, WorkerRecord* out);

  std::string text() const { return std::string(data.begin(), data.end()); }
};
