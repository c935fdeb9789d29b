// Frames into one video file through ffmpeg, started on the first frame.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/FrameSink.h"
#include "cli/VideoWriter.h"

namespace trel::cli {

class VideoSink : public FrameSink {
 public:
  // As VideoWriter's, kept until ffmpeg is started.
  VideoSink(const std::string& path, const VideoInfo& vi, const VideoWriter::Container& container,
            const std::vector<std::string>& encoding, const std::string& raw_line)
      : path_(path), vi_(vi), container_(container), encoding_(encoding), raw_line_(raw_line) {}

  bool WrittenWhereMade() const override { return false; }
  void Write(int n, const VideoFrame& frame) override;
  // Ends the input and puts the file in place; raises with ffmpeg's error.
  void Finish();

 private:
  // Started on the first call.
  VideoWriter& Video();

  std::string path_;
  VideoInfo vi_;
  const VideoWriter::Container& container_;
  std::vector<std::string> encoding_;
  std::string raw_line_;
  std::optional<VideoWriter> video_;
};

}  // namespace trel::cli
