// A private folder for the image library's temporary files (its pixel cache
// on disk, for one), made for one run and removed with everything in it
// when the run ends: normally, by an error, or by a signal. The workers are
// forked from the command and share it, so removing it removes theirs too;
// whichever process of the run a signal ends removes the folder.
#pragma once

#include <string>

namespace trel::cli {

class LibraryTempFolder {
 public:
  // Makes the folder inside MAGICK_TEMPORARY_PATH or TMPDIR, the first that
  // is set, else (or when that refuses) /tmp, and points
  // MAGICK_TEMPORARY_PATH at it. Raises std::runtime_error when it cannot be
  // made anywhere.
  LibraryTempFolder();
  ~LibraryTempFolder();
  LibraryTempFolder(const LibraryTempFolder&) = delete;
  LibraryTempFolder& operator=(const LibraryTempFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
  bool had_previous_ = false;
};

}  // namespace trel::cli
