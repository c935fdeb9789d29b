/*
 * Serves a numbered run of picture files as a clip in which frame n is file number start_ + n.
 * Construction validates the pattern, then finds one readable picture, by trying numbers in turn
 * or from the folder's listing, and takes the clip's size from it. That picture is not kept: each
 * frame request expands its name and reads its file anew, through the codecs directly or else
 * through the library. The numbers found to have no readable file collect in gaps_, filled at
 * construction and by later frames, so that a held frame can skip them.
 */
#include "sources/SeqSource.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bridge/PixelTransfer.h"
#include "common/LibraryReason.h"
#include "common/MagickScope.h"
#include "label/DrawLabel.h"
#include "sources/FileNumbers.h"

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
  // 255 characters and the terminating zero just fill the 256 bytes of pattern_, which the
  // constructor copies into without a check of its own.
  if (std::strlen(pattern) > kMaxText)
    env->ThrowError("trelreadseq: pattern is longer than %d characters",
                    static_cast<int>(kMaxText));
  return pattern;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// CheckedPattern runs as the argument of names_, ahead of the body, so a null or overlong pattern
// is refused before it is parsed or copied. The search for the first picture may rewrite start_
// and the count, so vi and first_number_ must be set after it.
SeqSource::SeqSource(const char* pattern, const Options& options, IScriptEnvironment* env)
    : SourceClip("trelreadseq"),
      names_(CheckedPattern(pattern, env)),
      start_(options.start),
      posx_(options.posx),
      posy_(options.posy),
      textmode_(options.textmode),
      missing_(options.missing),
      orient_(options.orient),
      fit_(options.fit) {
  std::strcpy(pattern_, pattern);  // length checked above
  if (!names_.ok()) {
    const std::string message =
        "trelreadseq: pattern \"" + std::string(pattern_) + "\" " + names_.error();
    // The text goes through "%s" because the pattern itself holds percent signs, which would
    // otherwise be taken as format directives.
    env->ThrowError("%s", message.c_str());
  }
  // A rate below one frame a second cannot be timed (and would turn
  // unsigned).
  if (options.fps < 1) env->ThrowError("trelreadseq: fps must be at least 1, got %d", options.fps);
  // Counted in 64 bits: start 0 to stop 2147483647 is 2147483648 frames, one more than an int
  // holds. With scan this value is replaced by FindByScan, which checks its own.
  int64_t count = int64_t{options.stop} - options.start + 1;
  if (!options.scan && count > INT_MAX)
    env->ThrowError("trelreadseq: start %d to stop %d is more than %d frames", options.start,
                    options.stop, INT_MAX);

  MagickScope scope;
  // Set before the search reads anything, since the clip's width and height come from the picture
  // that read returns.
  scope.set_upright(orient_);
  const ImageList list = options.scan ? FindByScan(scope, options, &count, env)
                                      : FindFirst(scope, options.start, options.stop, env);
  const Image* first = list.get();
  vi = Describe(static_cast<int>(first->columns), static_cast<int>(first->rows),
                static_cast<unsigned>(options.fps), static_cast<int>(count), options.pixel_type);
  // Black and stretch, the defaults, add no bit: a reader of this hint sees them as the absence of
  // the other bits in their group.
  reading_ = (options.scan ? kReadingScan : 0) | (orient_ ? kReadingOrient : 0) |
             (missing_ == Missing::kHold    ? kReadingMissingHold
              : missing_ == Missing::kError ? kReadingMissingError
                                            : 0) |
             (fit_ == PictureFit::kPad    ? kReadingFitPad
              : fit_ == PictureFit::kCrop ? kReadingFitCrop
                                          : 0);
  first_number_ = start_;
}

// Tries the numbers in order and stops at the first picture read. When none is read, the error is
// built from the names and the first failure gathered on the way.
ImageList SeqSource::FindFirst(MagickScope& scope, int start, int stop, IScriptEnvironment* env) {
  ImageList list;
  // What the error tells: the first and last names tried and why the first
  // could not be read.
  std::string first_name, last_name;
  LibraryReason first_failure;
  int64_t tried = 0;
  // 64 bits wide so that the step past a stop of INT_MAX ends the loop and does not overflow.
  int64_t i = start;
  for (; i <= stop && !list; ++i) {
    std::optional<std::string> name = names_.Expand(i, kMaxName);
    // A number whose name would be too long is passed over without counting as tried, which lets
    // the message below tell this case apart.
    if (!name) continue;
    list = scope.Read(name->c_str());
    if (tried++ == 0) {
      first_name = *name;
      first_failure = scope.failure();
    }
    last_name = std::move(*name);
  }
  if (list) {
    // The loop has already stepped past the file found, which is i - 1. If 0 to 2 fail and 3 is
    // read, i is 4 and the gap is 0 to 2; if start itself is read, the range is start to start -
    // 1, which is empty.
    if (scope.warning()) NoteLibraryWarning(-1, last_name, *scope.warning());
    // Every number before the one found was tried.
    if (missing_ == Missing::kHold) gaps_.Add(start, i - 2);
    return list;
  }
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
  // ThrowError does not come back; this throw shows the compiler that no path ends without a
  // return value.
  throw AvisynthError("No image found! Check filename(s)!");
}

ImageList SeqSource::FindByScan(MagickScope& scope, const Options& options, int64_t* count,
                                IScriptEnvironment* env) {
  // The given flags matter most for stop: its default of 1500 must not cut off a listing when the
  // script left it out.
  const int64_t low = options.start_given ? options.start : 0;
  const int64_t high = options.stop_given ? options.stop : INT_MAX;
  if (low > high)
    env->ThrowError("No image found! Check filename(s)! start %d is after stop %d",
                    static_cast<int>(low), static_cast<int>(high));
  const FileNumbers files(pattern_, names_, low, high, kMaxName);
  // Ascending order is relied on below: the ends are taken as the lowest and highest number, and
  // neighbours as the edges of a gap.
  const std::vector<int32_t>& numbers = files.numbers();
  if (numbers.empty()) {
    const std::string message =
        "No image found! Check filename(s)! no file in \"" + files.folder() + "\" is named by \"" +
        pattern_ + "\" for a number from " + std::to_string(low) + " to " + std::to_string(high);
    env->ThrowError("%s", message.c_str());
  }
  *count = int64_t{numbers.back()} - numbers.front() + 1;
  if (*count > INT_MAX)
    env->ThrowError("trelreadseq: the files found, %d to %d, are more than %d frames",
                    numbers.front(), numbers.back(), INT_MAX);
  // With files 3, 4 and 7 the clip starts at 3 and has 5 frames. The loop below then adds 5 to 6
  // as a gap; between 3 and 4 the range is 4 to 3, empty.
  start_ = numbers.front();
  // The listing tells which numbers have no file at all.
  for (size_t k = 1; k < numbers.size(); ++k)
    gaps_.Add(int64_t{numbers[k - 1]} + 1, numbers[k] - 1);
  // Only the files found are tried for the clip's size.
  std::string first_name;
  LibraryReason first_failure;
  for (const int32_t number : numbers) {
    // Dereferenced without a test, which relies on FileNumbers, given the same kMaxName, listing
    // no number whose name is too long.
    const std::string name = *names_.Expand(number, kMaxName);
    ImageList list = scope.Read(name.c_str());
    if (list) {
      if (scope.warning()) NoteLibraryWarning(-1, name, *scope.warning());
      return list;
    }
    // A file that is listed but cannot be read is as much a gap as an absent one. Those after the
    // first readable file are not opened here and are found when a frame needs them.
    gaps_.Add(number);
    if (first_name.empty()) {
      first_name = name;
      first_failure = scope.failure();
    }
  }
  const std::string last_name = *names_.Expand(numbers.back(), kMaxName);
  std::string message = "No image found! Check filename(s)! \"" + first_name + "\"";
  if (numbers.size() > 1)
    message += " to \"" + last_name + "\" (" + std::to_string(numbers.size()) + " files)";
  // Two files give "a1" to "a3" (2 files); "a1": reason. A single file gives just "a1": reason.
  message += numbers.size() > 1 ? "; \"" + first_name + "\": " : ": ";
  message += first_failure.Line();
  env->ThrowError("%s", message.c_str());
  throw AvisynthError("No image found! Check filename(s)!");
}

// Walks down from number to the clip's first file, then up to its last, over candidates not yet
// known as gaps. An empty result means that nothing in the clip's range could be read.
ImageList SeqSource::ReadNearest(MagickScope& scope, int64_t number) {
  const int64_t first = start_;
  const int64_t last = int64_t{start_} + vi.num_frames - 1;
  auto read = [&](int64_t candidate) {
    const std::optional<std::string> name = names_.Expand(candidate, kMaxName);
    ImageList list;
    if (name) list = scope.Read(name->c_str());
    // Remembering the failure spares later held frames from trying this file again.
    if (!list) gaps_.Add(candidate);
    return list;
  };
  for (auto c = gaps_.Before(number, first); c; c = gaps_.Before(*c, first))
    if (ImageList list = read(*c)) return list;
  // For a number below the clip's first, the search starts at the first file: with first 10 and
  // number 7, After is given 9.
  for (auto c = gaps_.After(std::max(number, first - 1), last); c; c = gaps_.After(*c, last))
    if (ImageList list = read(*c)) return list;
  return ImageList();
}

std::string SeqSource::LabelText(const std::string& name) const {
  if (textmode_ == 2) return name.substr(0, kMaxText);
  if (textmode_ != 1) return std::string();
  // Either kind of slash ends the folder part. Without one, a drive prefix is dropped, so
  // "C:pic.png" gives "pic.png".
  size_t begin = name.find_last_of("\\/");
  if (begin != std::string::npos)
    ++begin;
  else if (name.size() >= 2 && name[1] == ':' && IsLetter(name[0]))
    begin = 2;
  else
    begin = 0;
  // Name and extension are each held in a 256-byte buffer.
  const std::string component = name.substr(begin);
  // The last dot splits the name: "a.b.png" is "a.b" and ".png". Each part is cut separately, so a
  // very long name still shows its extension and the label can reach 510 characters.
  const size_t dot = component.rfind('.');
  if (dot == std::string::npos) return component.substr(0, kMaxText);
  return component.substr(0, dot).substr(0, kMaxText) + component.substr(dot).substr(0, kMaxText);
}

// Settles a missing picture first, then the size, then the pixels. A list that holds a picture
// implies that name has a value, since MakeFrame reads only when it does.
void SeqSource::StoreRead(MagickScope& scope, int n, const std::optional<std::string>& name,
                          ImageList list, VideoFrame& frame) {
  const int64_t number = int64_t{start_} + n;
  if (list && scope.warning()) NoteLibraryWarning(n, *name, *scope.warning());
  if (!list) {
    const std::string shown = name ? *name : std::string(pattern_);
    // Taken before ReadNearest reads other files through the same scope, so that the message gives
    // the reason for this frame's own file.
    const LibraryReason why =
        name ? scope.failure()
             : LibraryReason("name is longer than " + std::to_string(kMaxName) + " characters", "");
    // Thrown as a plain exception; the boundary in GetFrame turns it into a script error that
    // names the function.
    if (missing_ == Missing::kError) throw std::runtime_error(Unread(n, shown, why));
    if (missing_ == Missing::kHold) {
      gaps_.Add(number);
      list = ReadNearest(scope, number);
    }
    // Holding may also have found nothing; the frame is then counted as unreadable and turns
    // black, as with missing="black".
    if (list)
      NoteHeld(n, shown, why);
    else
      NoteUnreadable(n, shown, why);
  }
  // Owns the resized picture that image may point to, so it has to outlive the copy into the
  // frame.
  ImageList fitted;
  const Image* image = list.get();
  if (image && (static_cast<int>(image->columns) != vi.width ||
                static_cast<int>(image->rows) != vi.height)) {
    fitted = FitPicture(image, vi.width, vi.height, fit_, scope.exception());
    image = fitted.get();
  }
  if (image)
    CopyImageToFrame(image, frame, vi.pixel_type, scope.exception());
  else
    ClearFrame(frame);
}

// A frame decoded directly is complete and skips StoreRead. All others go there, including those
// without a usable name, for which the list stays empty.
PVideoFrame SeqSource::MakeFrame(int n, IScriptEnvironment* env) {
  PVideoFrame frame = env->NewVideoFrame(vi, 16);
  const int64_t number = int64_t{start_} + n;
  const std::optional<std::string> name = names_.Expand(number, kMaxExpanded);
  {
    // Each call has its own scope and picture list, as several threads may request frames at once.
    MagickScope scope;
    scope.set_upright(orient_);
    // The codecs' direct path reads what the gate opened, and the library
    // the same descriptor when it declines. The scope refuses a name too
    // long for the library as it refuses a missing file.
    ImageList list;
    bool made = false;
    if (name) {
      const OpenedName opened(*name);
      made = direct_.Decode(name->c_str(), opened, vi.pixel_type, orient_, *frame);
      if (!made) list = scope.Read(opened, name->c_str());
    }
    if (!made) StoreRead(scope, n, name, std::move(list), *frame);
  }
  // Drawn after the pixels, on black and held frames too. The label names the frame's own file,
  // not the one whose picture is held.
  if (textmode_ == 1 || textmode_ == 2) {
    const std::string text = name ? LabelText(*name) : std::string();
    DrawLabel(vi, *frame, frame->GetWritePtr(), posx_, posy_, text.c_str());
  }
  return frame;
}

namespace {

SeqSource::Missing MissingOf(const char* value, IScriptEnvironment* env) {
  if (strcasecmp(value, "black") == 0) return SeqSource::Missing::kBlack;
  if (strcasecmp(value, "hold") == 0) return SeqSource::Missing::kHold;
  if (strcasecmp(value, "error") == 0) return SeqSource::Missing::kError;
  env->ThrowError("trelreadseq: missing must be \"black\", \"hold\" or \"error\", got \"%s\"",
                  value);
  throw AvisynthError("trelreadseq: missing");
}

PictureFit FitOf(const char* value, IScriptEnvironment* env) {
  if (strcasecmp(value, "stretch") == 0) return PictureFit::kStretch;
  if (strcasecmp(value, "pad") == 0) return PictureFit::kPad;
  if (strcasecmp(value, "crop") == 0) return PictureFit::kCrop;
  env->ThrowError("trelreadseq: fit must be \"stretch\", \"pad\" or \"crop\", got \"%s\"", value);
  throw AvisynthError("trelreadseq: fit");
}

}  // namespace

AVSValue CreateSeqSource(AVSValue args, void*, IScriptEnvironment* env) {
  // Arguments past posy are there only where the registration has them.
  auto arg = [&](int i) { return i < args.ArraySize() ? args[i] : AVSValue(); };
  SeqSource::Options o;
  o.start = args[1].AsInt(0);
  o.stop = args[2].AsInt(1500);
  // Defined tells a stop of 1500 written in the script from the same value filled in as the
  // default, which a scan treats differently.
  o.start_given = args[1].Defined();
  o.stop_given = args[2].Defined();
  o.fps = args[3].AsInt(25);
  o.textmode = args[4].AsInt(0);
  o.posx = args[5].AsInt(0);
  o.posy = args[6].AsInt(0);
  o.pixel_type = SourceClip::PixelType(arg(7), "trelreadseq", env);
  o.scan = arg(8).AsBool(false);
  o.missing = MissingOf(arg(9).AsString("black"), env);
  o.orient = arg(10).AsBool(false);
  o.fit = FitOf(arg(11).AsString("stretch"), env);
  // All option checks above raise before the clip is allocated. The returned value holds the clip
  // by reference count, so nothing here deletes it.
  return new SeqSource(args[0].AsString(), o, env);
}
