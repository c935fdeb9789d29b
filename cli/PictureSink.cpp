#include "cli/PictureSink.h"

#include "cli/TempFile.h"

namespace trel::cli {

void PictureSink::Write(int n, const VideoFrame& frame) {
  PictureWriter::Write(frame, names_.Name(n), options_);
}

void PictureSink::Abandon(int n, pid_t worker) {
  TempFile::RemoveLeftovers(names_.Name(n), worker);
}

}  // namespace trel::cli
