#include "filters/MogFilter.h"

#include <sys/stat.h>
#include <wand/MagickWand.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bridge/PixelTransfer.h"
#include "common/ImageList.h"
#include "common/LibraryReason.h"
#include "common/MagickScope.h"
#include "common/OpenedName.h"
#include "filters/OptionValues.h"
#include "filters/OptionWords.h"

namespace {

constexpr int kWords = MogFilter::kWords;
constexpr int kGuard = MogFilter::kGuard;
constexpr const char* kParameters[kWords] = {"argva", "argvb", "argvc", "argvd"};

void CopyWord(char (&buffer)[20], const char* word, const char* parameter,
              IScriptEnvironment* env) {
  const size_t len = std::strlen(word);
  if (len >= sizeof buffer)
    env->ThrowError("trelmog: %s \"%s\" is longer than %d characters", parameter, word,
                    static_cast<int>(sizeof buffer - 1));
  std::memcpy(buffer, word, len + 1);
}

bool Blank(const char* word) {
  for (; *word; ++word)
    if (!std::isspace(static_cast<unsigned char>(*word))) return false;
  return true;
}

// Values this library build does not survive, though its command line
// takes them: it ends the process for a -distort or -function without
// numbers. Such an option is passed over like an unknown one.
bool Fatal(const char* const* option, int count) {
  if ((OptionWords::Names(option[0], "distort") || OptionWords::Names(option[0], "function")) &&
      count > 0)
    return Blank(option[count]);
  return false;
}

// Walks the vector as the library's command-line reader does and blanks an
// option with values the library cannot survive, with its values. Every
// option has its values inside the vector: the words were checked so.
void PassOverFatal(const char* (&argv)[kWords + kGuard]) {
  for (int i = 0; i < kWords; ++i) {
    if (!OptionWords::IsOption(argv[i])) continue;
    const int count = OptionWords::ValuesOf(argv[i]);
    if (Fatal(argv + i, count))
      for (int j = i; j <= i + count && j < kWords; ++j) argv[j] = "";
    i += count;
  }
}

// The options whose value names a file, by the option's index, and how the
// gate opens it. -fill and -stroke name a file only when the value is no
// colour, which the words settle once; -font only when it is a path that
// exists (else it names a font), which each frame finds anew.
using FileValue = MogFilter::FileValue;
using FileValues = std::optional<FileValue>[kWords];

void FindFileValues(const char* const (&argv)[kWords + kGuard], FileValues& files) {
  for (int i = 0; i < kWords; ++i) {
    if (!OptionWords::IsOption(argv[i])) continue;
    const int count = OptionWords::ValuesOf(argv[i]);
    const std::optional<OpenedName::Use> use = OptionWords::FileValue(argv[i]);
    if (use && count == 1) {
      if (OptionWords::Names(argv[i], "fill") || OptionWords::Names(argv[i], "stroke")) {
        const ExceptionRecord sans(AcquireExceptionInfo());
        PixelPacket colour;
        if (QueryColorDatabase(argv[i + 1], &colour, sans.get()) == MagickFalse)
          files[i] = FileValue{*use, false};
      } else {
        files[i] = FileValue{*use, OptionWords::Names(argv[i], "font")};
      }
    }
    i += count;
  }
}

// The words of one frame, each value that names a file replaced by what the
// gate opened for it (open until this goes), so that the library never opens
// such a name itself. An option whose file the gate refuses is passed over
// with its value, and the first such is kept with the gate's reason.
class OpenedWords {
 public:
  OpenedWords(const char* const (&words)[kWords + kGuard], const FileValues& files) {
    std::copy(std::begin(words), std::end(words), argv_);
    struct stat st;
    for (int i = 0; i < kWords; ++i) {
      if (!files[i] || (files[i]->if_exists && stat(argv_[i + 1], &st) != 0)) continue;
      opened_.push_back(std::make_unique<OpenedName>(argv_[i + 1], files[i]->use));
      const OpenedName& file = *opened_.back();
      if (file.refusal()) {
        if (refused_ < 0) {
          refused_ = i;
          reason_ = *file.refusal();
        }
        argv_[i] = argv_[i + 1] = "";
      } else {
        argv_[i + 1] = file.library_name().c_str();
      }
    }
  }
  OpenedWords(const OpenedWords&) = delete;
  OpenedWords& operator=(const OpenedWords&) = delete;
  // The library keeps what it read for an option's value under that name
  // while it is set up; a descriptor's name means another file once the
  // descriptor is closed, so none is kept past this frame.
  ~OpenedWords() {
    for (const auto& file : opened_)
      if (file->fd() >= 0) DeleteImageRegistry(("cache:" + file->library_name()).c_str());
  }

  // The words as the library takes them, writable.
  auto& argv() { return argv_; }
  // The index of the first option whose file was refused, or -1.
  int refused() const { return refused_; }
  const LibraryReason& reason() const { return reason_; }

 private:
  const char* argv_[kWords + kGuard];
  std::vector<std::unique_ptr<OpenedName>> opened_;
  int refused_ = -1;
  LibraryReason reason_;
};

// True when no pixel of the frame is transparent in any degree.
template <class Sample>
bool Opaque(const VideoFrame& frame) {
  const int w = frame.GetRowSize() / static_cast<int>(4 * sizeof(Sample));
  for (int k = 0; k < frame.GetHeight(); ++k) {
    const uint8_t* row = frame.GetReadPtr() + static_cast<ptrdiff_t>(k) * frame.GetPitch();
    for (int x = 0; x < w; ++x) {
      Sample a;
      std::memcpy(&a, row + (x * 4 + 3) * sizeof(Sample), sizeof a);
      if (a != std::numeric_limits<Sample>::max()) return false;
    }
  }
  return true;
}

bool Opaque(const VideoFrame& frame, int pixel_type) {
  return pixel_type == CS_BGR64 ? Opaque<uint16_t>(frame) : Opaque<uint8_t>(frame);
}

// A new library image holding the frame, whose samples are of the pixel
// type's width.
ImageList LoadFrame(MagickScope& scope, const VideoFrame& source, int pixel_type) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ImageList image(AllocateImage(scope.settings()));
#pragma GCC diagnostic pop
  if (!image) return image;
  ImportFrame(source, pixel_type, image.get());
  // A frame without transparency is handled as the library handles an
  // opaque picture: some options choose their method by whether the image
  // has alpha (a resize filters an alpha image differently), so this keeps
  // the result equal to the library's own on the same opaque picture.
  if (Opaque(source, pixel_type)) image.get()->matte = MagickFalse;
  return image;
}

// Applies the words; false when an option failed (the library says so, or
// leaves no image). The list holds whichever image the library leaves: it
// may replace it (a resize, a crop).
bool Apply(MagickScope& scope, const char** argv, ImageList& image) {
  ClearMagickException(scope.exception());
  const MagickBooleanType applied =
      MogrifyImage(scope.settings(), kWords, argv, &image.ref(), scope.exception());
  return applied != MagickFalse && image && scope.exception()->severity < ErrorException;
}

// Which option of the words fails on this frame, and why. The library
// reports a failure for all the words at once, so they are applied again to
// fresh copies of the frame, one option more each time, until it shows;
// settings such as -fill reach the options after them as before.
int FailingOption(const VideoFrame& source, int pixel_type,
                  const char* const (&argv)[kWords + kGuard], LibraryReason* reason) {
  int last = 0;
  for (int i = 0; i < kWords; ++i) {
    if (!OptionWords::IsOption(argv[i])) continue;
    last = i;
    const int end = i + 1 + OptionWords::ValuesOf(argv[i]);
    const char* part[kWords + kGuard] = {"", "", "", "", "", ""};
    for (int j = 0; j < end && j < kWords; ++j) part[j] = argv[j];
    MagickScope trial;
    ImageList image = LoadFrame(trial, source, pixel_type);
    if (image && !Apply(trial, part, image)) {
      *reason = LibraryReason::Of(trial.exception());
      return i;
    }
    i = end - 1;
  }
  // Only all the words together fail.
  *reason = LibraryReason("the options failed together", "");
  return last;
}

}  // namespace

MogFilter::MogFilter(PClip child, const char* argva, const char* argvb, const char* argvc,
                     const char* argvd, IScriptEnvironment* env)
    : GenericVideoFilter(child) {
  const char* const given[kWords] = {argva, argvb, argvc, argvd};
  CopyWord(argva_, argva ? argva : "", "argva", env);
  CopyWord(argvb_, argvb ? argvb : "", "argvb", env);
  CopyWord(argvc_, argvc ? argvc : "", "argvc", env);
  CopyWord(argvd_, argvd ? argvd : "", "argvd", env);
  // A misspelt option, or a value the library's own command line refuses,
  // would otherwise give wrong frames without a word.
  const char* const words[kWords] = {argva_, argvb_, argvc_, argvd_};
  const int unknown = OptionWords::FirstUnknown(words, kWords);
  if (unknown >= 0)
    env->ThrowError("trelmog: %s \"%s\" is not an option of this ImageMagick", kParameters[unknown],
                    words[unknown]);
  const char* const checked[kWords] = {given[0] ? argva_ : nullptr, given[1] ? argvb_ : nullptr,
                                       given[2] ? argvc_ : nullptr, given[3] ? argvd_ : nullptr};
  const std::string refused = OptionValues::Refusal(checked, kWords);
  if (!refused.empty()) env->ThrowError("trelmog: %s", refused.c_str());
  const char* const argv[kWords + kGuard] = {argva_, argvb_, argvc_, argvd_, "", ""};
  std::copy(std::begin(argv), std::end(argv), argv_);
  PassOverFatal(argv_);
  const MagickScope scope;
  FindFileValues(argv_, file_values_);
}

PVideoFrame MogFilter::MakeFrame(int n, IScriptEnvironment* env) {
  const PVideoFrame source = child->GetFrame(n, env);
  MagickScope scope;
  ImageList image = LoadFrame(scope, *source, vi.pixel_type);
  PVideoFrame frame = env->NewVideoFrame(vi, 16);
  if (!image) {
    ClearFrame(*frame);
    return frame;
  }

  // The library takes the vector as writable; each request has its own.
  OpenedWords words(argv_, file_values_);
  auto& argv = words.argv();
  if ((!Apply(scope, argv, image) || words.refused() >= 0) && warning_.Pending()) {
    LibraryReason reason = words.reason();
    const int option = words.refused() >= 0 ? words.refused()
                                            : FailingOption(*source, vi.pixel_type, argv, &reason);
    warning_.Issue("trelmog: \"" + std::string(argv_[option]) + "\" failed on frame " +
                   std::to_string(n) + ": " + reason.Line() +
                   " (frames are passed on as the option left them)");
  }

  if (image)
    CopyImageToFrame(image.get(), *frame, vi.pixel_type, scope.exception());
  else
    ClearFrame(*frame);
  return frame;
}

AVSValue CreateMogFilter(AVSValue args, void*, IScriptEnvironment* env) {
  // A word not given is no value: "-modulate" alone needs one.
  auto word = [&](int i) { return args[i].Defined() ? args[i].AsString("") : nullptr; };
  return new MogFilter(args[0].AsClip(), word(1), word(2), word(3), word(4), env);
}
