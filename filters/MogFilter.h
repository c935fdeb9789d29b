// trelmog: ImageMagick command-line options applied to every frame.
#pragma once

#include <optional>

#include "common/OpenedName.h"
#include "plugin/Boundary.h"
#include "plugin/OnceWarning.h"
#include "plugin/UnreadableFramesHint.h"
#include "plugin/avisynth.h"

class MogFilter : public GenericVideoFilter {
 public:
  static constexpr int kWords = 4;
  // Empty entries after the four words: should the library read past the
  // vector for an option it does not know the values of, it finds nothing.
  static constexpr int kGuard = 2;
  // How the gate opens an option's file value, and whether only when the
  // path exists.
  struct FileValue {
    OpenedName::Use use;
    bool if_exists;
  };

  // Words longer than 19 characters are refused, never shortened; a null
  // word was not given (an option needs its values given).
  MogFilter(PClip child, const char* argva, const char* argvb, const char* argvc, const char* argvd,
            IScriptEnvironment* env);

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
    return CrossBoundary(env, "trelmog", [&] { return MakeFrame(n, env); });
  }
  // Frame n is the child's frame n, so what the child says of its frames and
  // files holds for this clip too.
  int SetCacheHints(int hint, int range) override {
    return IsSourceHint(hint) ? child->SetCacheHints(hint, range) : 0;
  }

 private:
  PVideoFrame MakeFrame(int n, IScriptEnvironment* env);

  char argva_[20];
  char argvb_[20];
  char argvc_[20];
  char argvd_[20];
  // The words as every frame gets them, worked out once.
  const char* argv_[kWords + kGuard];
  // For each option whose value names a file, by the option's index,
  // worked out once.
  std::optional<FileValue> file_values_[kWords];
  // The first frame an option fails on says so; the frame goes on as the
  // library left it.
  OnceWarning warning_;
};

AVSValue CreateMogFilter(AVSValue args, void* user_data, IScriptEnvironment* env);
