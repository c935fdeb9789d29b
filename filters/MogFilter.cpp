#include "filters/MogFilter.h"

#include <wand/MagickWand.h>

#include <cctype>
#include <cstring>

#include "bridge/ImageList.h"
#include "bridge/MagickScope.h"
#include "bridge/PixelTransfer.h"

namespace {

constexpr int kWords = 4;
// Empty entries after the four words: should the library read past the
// vector for an option it does not know the values of, it finds nothing.
constexpr int kGuard = 2;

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

// How many values the library's reader takes after an option. Its option
// table leaves out a few options that its reader still gives values to.
int ValuesOf(const char* option) {
  static const struct {
    const char* name;
    int values;
  } kUnlisted[] = {{"function", 2}, {"perceptible", 1}, {"precision", 1}, {"wavelet-denoise", 1}};
  for (const auto& u : kUnlisted)
    if (std::strcmp(option + 1, u.name) == 0) return u.values;
  const ssize_t taken = ParseCommandOption(MagickCommandOptions, MagickFalse, option);
  return taken > 0 ? static_cast<int>(taken) : 0;
}

bool Blank(const char* word) {
  for (; *word; ++word)
    if (!std::isspace(static_cast<unsigned char>(*word))) return false;
  return true;
}

// Values this library build does not survive: it ends the process for a
// -distort or -function without numbers, and crashes for -limit with an
// unknown resource. Such an option is passed over like an unknown one.
bool Fatal(const char* const* option, int count) {
  const char* name = option[0] + 1;
  if ((std::strcmp(name, "distort") == 0 || std::strcmp(name, "function") == 0) && count > 0)
    return Blank(option[count]);
  if (std::strcmp(name, "limit") == 0 && count > 0)
    return ParseCommandOption(MagickResourceOptions, MagickFalse, option[1]) < 0;
  return false;
}

// Walks the vector as the library's command-line reader does. An option
// whose values would stand past the last entry is blanked with what follows
// it (the library's reader stops there too; blanking it keeps that outcome
// without relying on the library to check), and an option with values the
// library cannot survive is blanked with its values.
void PassOverIncomplete(const char* (&argv)[kWords + kGuard]) {
  for (int i = 0; i < kWords; ++i) {
    if (!IsOption(argv[i])) continue;
    const int count = ValuesOf(argv[i]);
    if (i + count >= kWords) {
      for (int j = i; j < kWords; ++j) argv[j] = "";
      return;
    }
    if (Fatal(argv + i, count))
      for (int j = i; j <= i + count; ++j) argv[j] = "";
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

PVideoFrame MogFilter::MakeFrame(int n, IScriptEnvironment* env) {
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

  const char* argv[kWords + kGuard] = {argva_, argvb_, argvc_, argvd_, "", ""};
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
