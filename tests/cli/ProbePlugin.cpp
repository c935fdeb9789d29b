// A plug-in for testing the command by itself: probeclip makes a clip of
// any description whose pixels are ProbePixel, and that can be told to fail
// from a chosen frame on (or at that frame alone, after a delay), as a
// script error at frame time, or to kill its process at a chosen frame. With view=true its frames
// are views into the middle of larger frames.
#include <unistd.h>

#include <csignal>

#include "plugin/avisynth.h"
#include "tests/cli/ProbePixel.h"
#include "tests/support/FakeClip.h"

namespace {

class ProbeClip : public FakeClip {
 public:
  ProbeClip(const VideoInfo& vi, int fail_at, int die_at, bool view, bool fail_one, int delay_ms)
      : FakeClip(vi),
        fail_at_(fail_at),
        die_at_(die_at),
        view_(view),
        fail_one_(fail_one),
        delay_ms_(delay_ms) {}

  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
    if (fail_at_ >= 0 && (fail_one_ ? n == fail_at_ : n >= fail_at_)) {
      usleep(static_cast<useconds_t>(delay_ms_) * 1000);
      env->ThrowError("probeclip: frame %d refused", n);
    }
    if (n == die_at_) raise(SIGKILL);
    // Two columns and one row more on each side than the clip's.
    VideoInfo outer = vi_;
    if (view_) {
      outer.width += 4;
      outer.height += 2;
    }
    PVideoFrame frame = env->NewVideoFrame(outer, 16);
    if (view_)
      frame =
          env->Subframe(frame, frame->GetPitch() + 8, frame->GetPitch(), vi_.width * 4, vi_.height);
    for (int y = 0; y < vi_.height; ++y)
      for (int x = 0; x < vi_.width; ++x)
        ProbePixel(x, y, n,
                   frame->GetWritePtr() + (vi_.height - 1 - y) * frame->GetPitch() + x * 4);
    return frame;
  }

 private:
  int fail_at_;
  int die_at_;
  bool view_;
  bool fail_one_;
  int delay_ms_;
};

AVSValue CreateProbeClip(AVSValue args, void*, IScriptEnvironment*) {
  VideoInfo vi;
  vi.width = args[0].AsInt(4);
  vi.height = args[1].AsInt(3);
  vi.fps_numerator = static_cast<unsigned>(args[2].AsInt(25));
  vi.fps_denominator = static_cast<unsigned>(args[3].AsInt(1));
  vi.num_frames = args[4].AsInt(1);
  vi.pixel_type = args[5].AsInt(CS_BGR32);
  vi.audio_samples_per_second = args[6].AsInt(0);
  vi.image_type = args[7].AsInt(0);
  return new ProbeClip(vi, args[8].AsInt(-1), args[9].AsInt(-1), args[10].AsBool(false),
                       args[11].AsBool(false), args[12].AsInt(0));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* AvisynthPluginInit2(
    IScriptEnvironment* env) {
  env->AddFunction("probeclip",
                   "[width]i[height]i[num]i[den]i[frames]i[pixel]i[audio]i[image]i[failat]i[dieat]"
                   "i[view]b[failone]b"
                   "[delay]i",
                   CreateProbeClip, nullptr);
  return "probe plug-in";
}
