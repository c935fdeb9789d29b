#include "cli/VideoSink.h"

namespace trel::cli {

int VideoSink::Stream() {
  if (!video_) video_.emplace(path_, vi_, encoder_, raw_line_);
  return video_->fd();
}

void VideoSink::Write(int, const VideoFrame& frame) {
  Stream();
  video_->Write(frame);
}

void VideoSink::Failed(int error) {
  Stream();
  video_->Check(error);
}

void VideoSink::Finish() {
  Stream();
  video_->Finish();
}

}  // namespace trel::cli
