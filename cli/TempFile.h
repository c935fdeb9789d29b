// A file written under a hidden temporary name in the folder of its final
// name, and renamed into place only once complete, so that no reader ever
// sees a half-written file under the final name. Removed unless committed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace trel::cli {

class TempFile {
 public:
  // Creates the file; raises std::runtime_error if the folder refuses.
  explicit TempFile(const std::string& final_path);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Raises std::runtime_error on any failure (a full disk, say).
  void Write(const void* data, size_t size);
  // Closes the file and moves it to its final name.
  void Commit();

  const std::string& path() const { return path_; }

  // Raises std::runtime_error when the folder final_path would go into does
  // not exist: trel makes no folders unasked.
  static void CheckFolder(const std::string& final_path);

  // Removes what a process killed while writing final_path left behind.
  static void RemoveLeftovers(const std::string& final_path, pid_t writer);

 private:
  [[noreturn]] void Fail(int error) const;

  std::string final_;
  std::string path_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace trel::cli
