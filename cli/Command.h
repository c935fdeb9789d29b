// Runs one trel command line: loads the plug-in, evaluates the script and
// describes, renders or streams the clip.
#pragma once

#include <memory>
#include <string>

#include "cli/CommandLine.h"
#include "cli/FrameRange.h"
#include "plugin/avisynth.h"

class Session;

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
  // The frames asked for, after checking that they can be written.
  FrameRange::Frames WritableFrames(const char* verb) const;
  // How many worker processes to start for that many frames; 1 means the
  // frames are made in this process.
  int Workers(int frames) const;
  PVideoFrame Frame(int n);

  const CommandLine& line_;
  std::unique_ptr<Session> session_;
  // Released before the session, which owns the plug-in's code.
  PClip clip_;
};
