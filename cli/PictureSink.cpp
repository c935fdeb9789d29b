/*
 * Turns each frame number into its path through names_, so that writing, discarding and clearing
 * up after a worker all reach the same file.
 */
#include "cli/PictureSink.h"

#include <unistd.h>

#include "cli/TempFile.h"

namespace trel::cli {

void PictureSink::Write(int n, const VideoFrame& frame) {
  PictureWriter::Write(frame, pixel_type_, names_.Name(n), options_);
}

void PictureSink::Discard(int first, int last) {
  for (int n = first; n <= last; ++n) unlink(names_.Name(n).c_str());
}

void PictureSink::Abandon(int n, pid_t worker) {
  TempFile::RemoveLeftovers(names_.Name(n), worker);
}

}  // namespace trel::cli
