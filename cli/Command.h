// Runs one trel command line: loads the plug-in, evaluates the script and
// describes, renders or streams the clip.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/FrameRange.h"
#include "cli/FrameSink.h"
#include "cli/UnreadableFrames.h"
#include "cli/WorkerRecord.h"
#include "plugin/avisynth.h"

namespace trel::host {
class Session;
}  // namespace trel::host

namespace trel::cli {

class Progress;
class WorkerPool;

class Command {
 public:
  explicit Command(const CommandLine& line);
  ~Command();

  // The exit status. Errors are raised: UsageError for the caller's
  // mistakes, anything else for the script's or the system's.
  int Run();

 private:
  void Load();
  int Info();
  int Render();
  int Raw();
  int Play();
  // The clip's description as the output gets it: at --fps if given.
  VideoInfo Output() const;
  // The one frame loop: the frames asked for, made here or by workers, to
  // the sink, with the progress line.
  void Drive(const FrameRange::Frames& frames, FrameSink& sink);
  // The same over runs of frames, with one progress line for all.
  void Drive(const std::vector<FrameRange::Frames>& runs, FrameSink& sink);
  // One run; done frames went before it.
  void DriveRun(const FrameRange::Frames& frames, FrameSink& sink, Progress& progress, int done);
  static bool Exists(const std::string& path);
  // Raises unless --overwrite was given or nothing is at path.
  // Pictures: -n is named as the other way.
  void CheckOverwrite(const std::string& path, bool pictures) const;
  // The `trel raw` command for this clip, as a shell reads it.
  std::string RawCommand() const;
  // The `trel raw | ffmpeg` line for this clip that writes output.
  std::string RawLine(const std::string& output, const std::string& encoder) const;
  // The `trel raw | ffplay` line that shows the clip at its rate.
  std::string PlayLine() const;
  // The frames asked for, after checking that they can be written.
  FrameRange::Frames WritableFrames(const char* verb) const;
  // How many worker processes to start for that many frames; 1 means the
  // frames are made in this process.
  int Workers(int frames) const;
  // Frame n of the clip, noted in unreadable_.
  PVideoFrame Frame(int n);

  const CommandLine& line_;
  std::unique_ptr<trel::host::Session> session_;
  // Released before the session, which owns the plug-in's code.
  PClip clip_;
  UnreadableFrames unreadable_;
  // The clip's counts of frames made without a readable file, and of those
  // held from another file, as last asked.
  uint32_t unreadable_count_ = 0;
  uint32_t held_count_ = 0;
  bool last_unreadable_ = false;
  bool last_held_ = false;
};

}  // namespace trel::cli
