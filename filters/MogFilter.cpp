#include "filters/MogFilter.h"

#include <wand/MagickWand.h>

#include <cctype>
#include <cstring>

#include "bridge/ImageList.h"
#include "bridge/MagickScope.h"
#include "bridge/PixelTransfer.h"

namespace {

constexpr int kWords = 4;

void CopyWord(char (&buffer)[20], const char* word, const char* parameter,
              IScriptEnvironment* env) {
  const size_t len = std::strlen(word);
  if (len >= sizeof buffer)
    env->ThrowError("trelmog: %s \"%s\" is longer than %d characters", parameter, word,
                    static_cast<int>(sizeof buffer - 1));
  std::memcpy(buffer, word, len + 1);
}

// The library's own test for an option word: '-' or '+' and then a letter.
bool IsOption(const char* word) {
  return (word[0] == '-' || word[0] == '+') && std::isalpha(static_cast<unsigned char>(word[1]));
}

// Walks the vector as the library's command-line reader does and blanks an
// option whose values would stand past the last entry, together with what
// follows it. The library's reader stops at such an option too; blanking
// it here keeps that outcome without relying on the library to check.
void PassOverIncomplete(const char* (&argv)[kWords]) {
  for (int i = 0; i < kWords; ++i) {
    if (!IsOption(argv[i])) continue;
    const ssize_t taken = ParseCommandOption(MagickCommandOptions, MagickFalse, argv[i]);
    const int count = taken > 0 ? static_cast<int>(taken) : 0;
    if (i + count >= kWords) {
      for (int j = i; j < kWords; ++j) argv[j] = "";
      return;
    }
    i += count;
  }
}

// True when no pixel of the frame is transparent in any degree.
bool Opaque(const VideoFrame& frame) {
  const int w = frame.GetRowSize() / 4;
  for (int k = 0; k < frame.GetHeight(); ++k) {
    const uint8_t* p = frame.GetReadPtr() + static_cast<ptrdiff_t>(k) * frame.GetPitch();
    for (int x = 0; x < w; ++x)
      if (p[x * 4 + 3] != 255) return false;
  }
  return true;
}

}  // namespace

MogFilter::MogFilter(PClip child, const char* argva, const char* argvb, const char* argvc,
                     const char* argvd, IScriptEnvironment* env)
    : GenericVideoFilter(child) {
  CopyWord(argva_, argva, "argva", env);
  CopyWord(argvb_, argvb, "argvb", env);
  CopyWord(argvc_, argvc, "argvc", env);
  CopyWord(argvd_, argvd, "argvd", env);
}

PVideoFrame MogFilter::GetFrame(int n, IScriptEnvironment* env) {
  const PVideoFrame source = child->GetFrame(n, env);
  MagickScope scope;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ImageList image(AllocateImage(scope.settings()));
#pragma GCC diagnostic pop
  PVideoFrame frame = env->NewVideoFrame(vi, 16);
  if (!image) {
    ClearFrame(*frame);
    return frame;
  }
  ImportFrame(*source, image.get());
  // A frame without transparency is handled as the library handles an
  // opaque picture: some options choose their method by whether the image
  // has alpha (a resize filters an alpha image differently), so this keeps
  // the result equal to the library's own on the same opaque picture.
  if (Opaque(*source)) image.get()->matte = MagickFalse;

  const char* argv[kWords] = {argva_, argvb_, argvc_, argvd_};
  PassOverIncomplete(argv);
  // The library may replace the image (a resize, a crop); the list holds
  // whichever it leaves.
  MogrifyImage(scope.settings(), kWords, argv, &image.ref(), scope.exception());

  if (image)
    ExportFrame(image.get(), *frame, scope.exception());
  else
    ClearFrame(*frame);
  return frame;
}

AVSValue CreateMogFilter(AVSValue args, void*, IScriptEnvironment* env) {
  return new MogFilter(args[0].AsClip(), args[1].AsString(""), args[2].AsString(""),
                       args[3].AsString(""), args[4].AsString(""), env);
}
