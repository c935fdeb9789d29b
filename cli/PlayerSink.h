// Frames into ffplay, which shows them at the clip's rate: trel play. ffplay
// is started on the first frame, after any workers, so that they hold
// nothing of its pipe.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "cli/FrameSink.h"
#include "plugin/avisynth.h"

namespace trel::cli {

class PlayerSink : public FrameSink {
 public:
  // The input half of every ffplay line: raw BGRA frames on standard input.
  static std::vector<std::string> InputArguments(const VideoInfo& vi);

  // play_line is the `trel raw | ffplay` line, shown when ffplay is missing.
  PlayerSink(const VideoInfo& vi, const std::string& title, const std::string& play_line)
      : vi_(vi), title_(title), play_line_(play_line) {}
  // Without Finish: ends ffplay's input and waits for it.
  ~PlayerSink() override;
  PlayerSink(const PlayerSink&) = delete;
  PlayerSink& operator=(const PlayerSink&) = delete;

  bool WrittenWhereMade() const override { return false; }
  // Raises RawWriter::Closed once ffplay has gone (its window was closed).
  void Write(int n, const VideoFrame& frame) override;
  // Ends the input and waits for ffplay: its exit status, 128 + the signal
  // that ended it. ffplay's messages went to standard error as it gave them.
  int Finish();

 private:
  void Start();

  VideoInfo vi_;
  std::string title_;
  std::string play_line_;
  pid_t pid_ = -1;
  int in_ = -1;
};

}  // namespace trel::cli
