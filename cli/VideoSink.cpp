/*
 * Video starts the writer on demand, so Finish without any frame still starts ffmpeg.
 */
#include "cli/VideoSink.h"

namespace trel::cli {

VideoWriter& VideoSink::Video() {
  if (!video_) video_.emplace(path_, vi_, container_, encoding_, raw_line_);
  return *video_;
}

void VideoSink::Write(int, const VideoFrame& frame) { Video().Write(frame); }

void VideoSink::Finish() { Video().Finish(); }

}  // namespace trel::cli
