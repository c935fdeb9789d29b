// Frames into one video file through ffmpeg, started on the first frame.
#pragma once

#include <optional>
#include <string>

#include "cli/FrameSink.h"
#include "cli/VideoWriter.h"

namespace trel::cli {

class VideoSink : public FrameSink {
 public:
  // As VideoWriter's, kept until ffmpeg is started.
  VideoSink(const std::string& path, const VideoInfo& vi, const std::optional<std::string>& encoder,
            const std::string& raw_line)
      : path_(path), vi_(vi), encoder_(encoder), raw_line_(raw_line) {}

  bool WrittenWhereMade() const override { return false; }
  void Write(int n, const VideoFrame& frame) override;
  // Ends the input and puts the file in place; raises with ffmpeg's error.
  void Finish();

 private:
  // Started on the first call.
  VideoWriter& Video();

  std::string path_;
  VideoInfo vi_;
  std::optional<std::string> encoder_;
  std::string raw_line_;
  std::optional<VideoWriter> video_;
};

}  // namespace trel::cli
