// One loaded plug-in, its environment and the script run against it: what
// a command needs to turn a script into frames.
#pragma once

#include <string>

#include "host/PluginLoader.h"
#include "host/ScriptEnvironment.h"
#include "host/ScriptEvaluator.h"

namespace trel::host {

class Session {
 public:
  // Loads the plug-in and lets it register its functions.
  explicit Session(const std::string& plugin_path, ScriptEnvironment::FrameOptions options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // What the plug-in's entry returned.
  const std::string& description() const { return description_; }

  // A variable the script starts with: an integer if text is one in the
  // 32-bit range (an optional minus and digits), else the string.
  void Preset(const std::string& name, const std::string& text);

  // Runs a script whose result must be a clip; the clip is kept for
  // GetFrame and returned.
  PClip Evaluate(const std::string& text, const std::string& filename);

  // Frame n of the evaluated clip; its errors point at the statement that
  // made the clip.
  PVideoFrame GetFrame(int n);

  const PClip& clip() const { return clip_; }
  ScriptEnvironment& env() { return env_; }

 private:
  // Members go in reverse order: the clip and every script value first,
  // then the environment, and the library last, because the clips' code
  // lives in it.
  PluginLoader plugin_;
  ScriptEnvironment env_;
  std::string description_;
  ScriptEvaluator evaluator_;
  PClip clip_;
  SourceLocation clip_location_;
};

}  // namespace trel::host
