// What every source clip shares: an RGB32 or RGB64 description without
// audio, no field parity, nothing to do for audio, and the count of frames
// made without a readable file as the one cache hint answered.
#pragma once

#include <strings.h>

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
    if (hint == kUnreadableFramesHint)
      return static_cast<int>(unreadable_.load(std::memory_order_relaxed));
    if (hint == kHeldFramesHint) return static_cast<int>(held_.load(std::memory_order_relaxed));
    if (hint == kReadingHint) return reading_;
    if (hint == kFirstNumberHint) return first_number_;
    return 0;
  }
  const VideoInfo& GetVideoInfo() override { return vi; }

  // The pixel_type argument: CS_BGR32 for "RGB32" (and when it is left
  // out), CS_BGR64 for "RGB64", in any case; anything else is refused.
  static int PixelType(const AVSValue& arg, const char* function, IScriptEnvironment* env) {
    const char* name = arg.AsString("RGB32");
    if (strcasecmp(name, "RGB32") == 0) return CS_BGR32;
    if (strcasecmp(name, "RGB64") == 0) return CS_BGR64;
    const std::string message =
        std::string(function) + ": pixel_type must be \"RGB32\" or \"RGB64\", got \"" + name + "\"";
    env->ThrowError("%s", message.c_str());
    throw AvisynthError("pixel_type");  // ThrowError raises
  }

 protected:
  explicit SourceClip(const char* function) : function_(function) {}

  // Frame n, made inside the boundary: any error but the host's own becomes
  // a script error naming the function.
  virtual PVideoFrame MakeFrame(int n, IScriptEnvironment* env) = 0;

  // A description of the given size, rate, length and pixel type (CS_BGR32
  // or CS_BGR64), with every field set: the real host copies whatever it
  // finds. No audio, progressive.
  static VideoInfo Describe(int width, int height, unsigned fps, int num_frames, int pixel_type) {
    VideoInfo v;
    v.width = width;
    v.height = height;
    v.fps_numerator = fps;
    v.fps_denominator = 1;
    v.num_frames = num_frames;
    v.pixel_type = pixel_type;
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
    Warn(n, name, why, "are black");
  }
  // Frame n had no readable file and shows another file's picture.
  void NoteHeld(int n, const std::string& name, const LibraryReason& why) {
    held_.fetch_add(1, std::memory_order_relaxed);
    Warn(n, name, why, "hold the nearest readable one");
  }
  // "frame 3: "a.png" could not be read (No such file or directory)".
  static std::string Unread(int n, const std::string& name, const LibraryReason& why) {
    return "frame " + std::to_string(n) + ": \"" + name + "\" could not be read (" + why.Brief() +
           ")";
  }

  // The library warned while reading the picture of frame n (-1: while the
  // clip was made) but gave it: the frame shows what it read, and the first
  // such read of the clip says so.
  void NoteLibraryWarning(int n, const std::string& name, const LibraryReason& why) {
    if (warned_.Pending())
      warned_.Issue(std::string(function_) + ": " +
                    (n >= 0 ? "frame " + std::to_string(n) + ": " : std::string()) + "\"" + name +
                    "\" was read with a warning (" + why.Line() +
                    "); frames show what the library made of such files");
  }

  VideoInfo vi;
  // What kReadingHint and kFirstNumberHint answer.
  int reading_ = 0;
  int first_number_ = 0;

 private:
  void Warn(int n, const std::string& name, const LibraryReason& why, const char* outcome) {
    if (warning_.Pending())
      warning_.Issue(std::string(function_) + ": " + Unread(n, name, why) +
                     "; frames whose file cannot be read " + outcome);
  }

  const char* function_;
  std::atomic<uint32_t> unreadable_{0};
  std::atomic<uint32_t> held_{0};
  OnceWarning warning_;
  OnceWarning warned_;
};
