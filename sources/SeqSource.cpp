#include "sources/SeqSource.h"

#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "bridge/PixelTransfer.h"
#include "common/LibraryReason.h"
#include "common/MagickScope.h"
#include "label/DrawLabel.h"

namespace {

// Longest name the library's filename field holds.
constexpr size_t kMaxName = MaxTextExtent - 1;
// Names are expanded a little past that so a label can still show a name
// too long to read; the pattern's width is the only unbounded part and it
// is bounded here.
constexpr size_t kMaxExpanded = kMaxName + 64;
// Label texts live in 256-byte buffers.
constexpr size_t kMaxText = 255;

// Validates the pattern before anything is stored; refusals name it.
const char* CheckedPattern(const char* pattern, IScriptEnvironment* env) {
  if (!pattern) env->ThrowError("trelreadseq: the file argument is required");
  if (std::strlen(pattern) > kMaxText)
    env->ThrowError("trelreadseq: pattern is longer than %d characters",
                    static_cast<int>(kMaxText));
  return pattern;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

SeqSource::SeqSource(const char* pattern, int start, int stop, int fps, int textmode, int posx,
                     int posy, int pixel_type, IScriptEnvironment* env)
    : SourceClip("trelreadseq"),
      names_(CheckedPattern(pattern, env)),
      start_(start),
      posx_(posx),
      posy_(posy),
      textmode_(textmode) {
  std::strcpy(pattern_, pattern);  // length checked above
  if (!names_.ok()) {
    const std::string message =
        "trelreadseq: pattern \"" + std::string(pattern_) + "\" " + names_.error();
    env->ThrowError("%s", message.c_str());
  }
  // A rate below one frame a second cannot be timed (and would turn
  // unsigned).
  if (fps < 1) env->ThrowError("trelreadseq: fps must be at least 1, got %d", fps);
  const int64_t count = int64_t{stop} - start + 1;
  if (count > INT_MAX)
    env->ThrowError("trelreadseq: start %d to stop %d is more than %d frames", start, stop,
                    INT_MAX);

  MagickScope scope;
  ImageList list;
  // What the error tells: the first and last names tried and why the first
  // could not be read.
  std::string first_name, last_name;
  LibraryReason first_failure;
  int64_t tried = 0;
  for (int64_t i = start; i <= stop && !list; ++i) {
    std::optional<std::string> name = names_.Expand(i, kMaxName);
    if (!name) continue;
    list = scope.Read(name->c_str());
    if (tried++ == 0) {
      first_name = *name;
      first_failure = scope.failure();
    }
    last_name = std::move(*name);
  }
  if (!list) {
    // The fixed text comes first, whole, since callers match it.
    std::string message = "No image found! Check filename(s)! ";
    if (start > stop)
      message += "start " + std::to_string(start) + " is after stop " + std::to_string(stop);
    else if (tried == 0)
      message += "pattern \"" + std::string(pattern_) + "\" makes names longer than " +
                 std::to_string(kMaxName) + " characters";
    else if (tried == 1)
      message += "\"" + first_name + "\": " + first_failure.Line();
    else
      message += "\"" + first_name + "\" to \"" + last_name + "\" (" + std::to_string(tried) +
                 " names); \"" + first_name + "\": " + first_failure.Line();
    env->ThrowError("%s", message.c_str());
  }
  if (scope.warning()) NoteLibraryWarning(-1, last_name, *scope.warning());
  const Image* first = list.get();
  vi = Describe(static_cast<int>(first->columns), static_cast<int>(first->rows),
                static_cast<unsigned>(fps), static_cast<int>(count), pixel_type);
}

std::string SeqSource::LabelText(const std::string& name) const {
  if (textmode_ == 2) return name.substr(0, kMaxText);
  if (textmode_ != 1) return std::string();
  size_t begin = name.find_last_of("\\/");
  if (begin != std::string::npos)
    ++begin;
  else if (name.size() >= 2 && name[1] == ':' && IsLetter(name[0]))
    begin = 2;
  else
    begin = 0;
  // Name and extension are each held in a 256-byte buffer.
  const std::string component = name.substr(begin);
  const size_t dot = component.rfind('.');
  if (dot == std::string::npos) return component.substr(0, kMaxText);
  return component.substr(0, dot).substr(0, kMaxText) + component.substr(dot).substr(0, kMaxText);
}

PVideoFrame SeqSource::MakeFrame(int n, IScriptEnvironment* env) {
  PVideoFrame frame = env->NewVideoFrame(vi, 16);
  const std::optional<std::string> name = names_.Expand(int64_t{start_} + n, kMaxExpanded);
  {
    MagickScope scope;
    // The scope refuses a name too long for the library as it refuses a
    // missing file.
    ImageList list;
    if (name) list = scope.Read(name->c_str());
    if (list && scope.warning()) NoteLibraryWarning(n, *name, *scope.warning());
    if (!list)
      NoteUnreadable(
          n, name ? *name : std::string(pattern_),
          name ? scope.failure()
               : LibraryReason("name is longer than " + std::to_string(kMaxName) + " characters",
                               ""));
    ImageList resized;
    const Image* image = list.get();
    if (image && (static_cast<int>(image->columns) != vi.width ||
                  static_cast<int>(image->rows) != vi.height)) {
      resized = ImageList(ResizeImage(image, static_cast<size_t>(vi.width),
                                      static_cast<size_t>(vi.height), LanczosFilter, 1.0,
                                      scope.exception()));
      image = resized.get();
    }
    if (image)
      CopyImageToFrame(image, *frame, vi.pixel_type, scope.exception());
    else
      ClearFrame(*frame);
  }
  if (textmode_ == 1 || textmode_ == 2) {
    const std::string text = name ? LabelText(*name) : std::string();
    DrawLabel(vi, *frame, frame->GetWritePtr(), posx_, posy_, text.c_str());
  }
  return frame;
}

AVSValue CreateSeqSource(AVSValue args, void*, IScriptEnvironment* env) {
  const int pixel_type = SourceClip::PixelType(args[7], "trelreadseq", env);
  return new SeqSource(args[0].AsString(), args[1].AsInt(0), args[2].AsInt(1500), args[3].AsInt(25),
                       args[4].AsInt(0), args[5].AsInt(0), args[6].AsInt(0), pixel_type, env);
}
