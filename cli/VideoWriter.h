// Writes a clip's frames into one video file through ffmpeg, started with
// the raw-pipe input that `trel raw` gives and fed on its standard input.
// The file appears under its name only once ffmpeg has finished cleanly.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/TempFile.h"
#include "plugin/avisynth.h"

namespace trel::cli {

class VideoWriter {
 public:
  // What trel encodes a container with unless told otherwise.
  struct Container {
    const char* extension;  // lower case, without the dot
    const char* muxer;      // ffmpeg's name for it
    const char* defaults;   // output arguments, split at spaces
  };

  // The container that path's extension names (any case), or null.
  static const Container* ContainerOf(const std::string& path);

  // Words as a shell would split them, without anything a shell expands:
  // blanks separate, quotes and backslashes keep blanks in a word. Raises
  // UsageError for an unclosed quote.
  static std::vector<std::string> SplitWords(const std::string& text);

  // The input half of every ffmpeg line: raw frames on standard input, bgra
  // for RGB32 clips, bgra64le for RGB64 ones.
  static std::vector<std::string> InputArguments(const VideoInfo& vi);

  // The encoder arguments for a file of that container: the user's words
  // (from --ffmpeg) over the defaults. The default codec and its settings
  // stay unless the words name a codec, the default pixel format unless
  // they name one (-pix_fmt, or a -vf/-filter:v with a format filter), so
  // that "-crf 18" still gives a file every player takes.
  static std::vector<std::string> EncoderArguments(const Container& container,
                                                   const std::optional<std::string>& words);

  // Raises std::runtime_error when the encoder those arguments pick cannot
  // carry the clip's rate or size as they are, rather than let ffmpeg
  // re-time or refuse the file: MPEG-2's fixed rates, H.264's even sizes in
  // 4:2:0.
  static void CheckCarried(const std::string& path, const std::vector<std::string>& encoder,
                           const VideoInfo& vi);

  // Starts ffmpeg for path, a file of that container, with the encoder
  // arguments that EncoderArguments gave. Raises std::runtime_error when
  // ffmpeg cannot be started, with the `trel raw | ffmpeg` line (raw_line)
  // to use instead.
  VideoWriter(const std::string& path, const VideoInfo& vi, const Container& container,
              const std::vector<std::string>& encoding, const std::string& raw_line);
  // Without Finish: stops ffmpeg and leaves no file.
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Raises std::runtime_error, with ffmpeg's own words, if ffmpeg failed.
  void Write(const VideoFrame& frame);
  // Ends the input, waits for ffmpeg and puts the file in place; raises
  // with ffmpeg's error when it did not finish cleanly.
  void Finish();

 private:
  // Checks the result of writing a frame to ffmpeg (an errno or 0).
  void Check(int error);
  // Waits for ffmpeg and raises with what it said.
  [[noreturn]] void Failed();
  // ffmpeg's exit status once it has ended, or -1 if killed by a signal.
  int Wait();
  std::string Said() const;

  std::string path_;
  TempFile file_;
  pid_t pid_ = -1;
  int in_ = -1;
  int log_ = -1;  // ffmpeg's standard error, kept in memory
  int status_ = -1;
  int signal_ = 0;
};

}  // namespace trel::cli
