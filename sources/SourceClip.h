// What every source clip shares: an RGB32 description without audio, no
// field parity, nothing to do for audio, and the count of frames made
// without a readable file as the one cache hint answered.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "common/LibraryReason.h"
#include "plugin/Boundary.h"
#include "plugin/OnceWarning.h"
#include "plugin/UnreadableFramesHint.h"
#include "plugin/avisynth.h"

class SourceClip : public IClip {
 public:
  int GetVersion() override { return 2; }
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) final {
    return CrossBoundary(env, function_, [&] { return MakeFrame(n, env); });
  }
  bool GetParity(int) override { return false; }
  void GetAudio(void*, int64_t, int64_t, IScriptEnvironment*) override {}
  int SetCacheHints(int hint, int) override {
    return hint == kUnreadableFramesHint
               ? static_cast<int>(unreadable_.load(std::memory_order_relaxed))
               : 0;
  }
  const VideoInfo& GetVideoInfo() override { return vi; }

 protected:
  explicit SourceClip(const char* function) : function_(function) {}

  // Frame n, made inside the boundary: any error but the host's own becomes
  // a script error naming the function.
  virtual PVideoFrame MakeFrame(int n, IScriptEnvironment* env) = 0;

  // A CS_BGR32 description of the given size, rate and length, with every
  // field set: the real host copies whatever it finds. No audio, progressive.
  static VideoInfo Describe(int width, int height, unsigned fps, int num_frames) {
    VideoInfo v;
    v.width = width;
    v.height = height;
    v.fps_numerator = fps;
    v.fps_denominator = 1;
    v.num_frames = num_frames;
    v.pixel_type = CS_BGR32;
    v.audio_samples_per_second = 0;
    v.sample_type = 0;
    v.num_audio_samples = 0;
    v.nchannels = 0;
    v.image_type = 0;
    return v;
  }

  // Frame n had no readable file: it is counted, and the first such frame
  // of the clip says so (gaps may be meant, so it is no error). Frame
  // requests may come from several threads at once.
  void NoteUnreadable(int n, const std::string& name, const LibraryReason& why) {
    unreadable_.fetch_add(1, std::memory_order_relaxed);
    if (warning_.Pending())
      warning_.Issue(std::string(function_) + ": frame " + std::to_string(n) + ": \"" + name +
                     "\" could not be read (" + why.Brief() +
                     "); frames whose file cannot be read are black");
  }

  VideoInfo vi;

 private:
  const char* function_;
  std::atomic<uint32_t> unreadable_{0};
  OnceWarning warning_;
};
