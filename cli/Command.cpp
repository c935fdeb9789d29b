/*
 * Carries out a parsed command line. Run picks the method for the verb, which calls Load before it
 * touches session_ or clip_, checks the clip, builds a FrameSink and gives frame ranges to Drive.
 * DriveRun then makes the frames in this process or in worker processes; depending on the sink,
 * they are written here in ascending order or by the workers themselves. Frame watches the clip's
 * running counts to tell which frames were unreadable or held, and the notes gathered in
 * unreadable_ become the summary Run prints last.
 */
#include "cli/Command.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "cli/ClipDescription.h"
#include "cli/LibraryTempFolder.h"
#include "cli/OutputNames.h"
#include "cli/PictureSink.h"
#include "cli/PictureWriter.h"
#include "cli/PlayerSink.h"
#include "cli/Progress.h"
#include "cli/RawWriter.h"
#include "cli/StandardOutput.h"
#include "cli/TempFile.h"
#include "cli/UsageError.h"
#include "cli/VideoSink.h"
#include "cli/VideoWriter.h"
#include "cli/WorkerPool.h"
#include "cli/WriteFully.h"
#include "common/FileDescriptor.h"
#include "host/PluginLoader.h"
#include "host/ScriptLexer.h"
#include "host/Session.h"
#include "plugin/UnreadableFramesHint.h"

namespace trel::cli {

using trel::host::DefaultPluginPath;
using trel::host::ScriptEnvironment;
using trel::host::ScriptLexer;
using trel::host::Session;

namespace {

std::string ReadScript(const std::string& path) {
  auto fail = [&path](int error) {
    return std::runtime_error("cannot read script \"" + path + "\": " + std::strerror(error));
  };
  const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const int fd = file.get();
  if (fd < 0) throw fail(errno);
  // Zeroed, so that if fstat fails the mode matches neither a directory nor a regular file and the
  // read loop decides the outcome.
  struct stat st {};
  // Opening a directory for reading succeeds, so it has to be refused by its type.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) throw fail(EISDIR);
  // A script past the limit is refused before it is read whole; a pipe or
  // device is read no further than one byte past it.
  auto too_large = [&path] {
    return std::runtime_error("script \"" + path + "\" is larger than 1 MiB");
  };
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > ScriptLexer::kMaxBytes)
    throw too_large();
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw fail(errno);
    }
    text.append(buffer, static_cast<size_t>(n));
    // Checked after every chunk, because a pipe has no size to test beforehand and a regular file
    // may grow while it is read.
    if (text.size() > ScriptLexer::kMaxBytes) throw too_large();
  }
}

void PrintOut(const std::string& text) {
  // An iovec holds a non-const pointer even for writing, hence the cast; the text is only read
  // from.
  iovec part{const_cast<char*>(text.data()), text.size()};
  if (const int error = WriteFully(StandardOutput::fd(), &part, 1))
    throw std::runtime_error(std::string("cannot write standard output: ") + std::strerror(error));
}

// As a POSIX shell reads it back: plain words as they are, others in
// single quotes.
std::string ShellQuoted(const std::string& s) {
  // An empty string must fall through to the quotes: it becomes '' and stays an argument, where
  // plain text would vanish from the line.
  if (!s.empty() && s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                        "0123456789_./%+=:,@-") == std::string::npos)
    return s;
  std::string q = "'";
  // A single quote cannot stand inside single quotes, so each one closes the quotes, adds an
  // escaped quote and opens them again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Counts the cores this process may run on, not those of the machine: pinned to 2 of 16, it gives
// 2. If the affinity cannot be read, the online processors are counted, and an error value of -1
// from sysconf still gives 1.
int Cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace

// Only a reference is kept, so the CommandLine must outlive the Command.
Command::Command(const CommandLine& line) : line_(line) {}

// Defined here and not in the header, where Session is only declared: unique_ptr needs the
// complete type to delete it.
Command::~Command() = default;

int Command::Run() {
  // Whatever the library leaves in its temporary folder goes with the run.
  const LibraryTempFolder temporary;
  // Info makes no frames through Frame, so it has no summary to print and returns early.
  if (line_.verb == CommandLine::Verb::kInfo) return Info();
  const int status = line_.verb == CommandLine::Verb::kRender ? Render()
                     : line_.verb == CommandLine::Verb::kRaw  ? Raw()
                                                              : Play();
  // After the progress line has ended.
  const std::string summary = unreadable_.Summary();
  if (!summary.empty() && !line_.no_warnings) std::fprintf(stderr, "%s\n", summary.c_str());
  return status;
}

// Fills session_ and clip_, which the other methods use without checking. The order matters: the
// environment is set before the session exists, and the --arg values are preset before the script
// that may use them is evaluated.
void Command::Load() {
  // The plug-in reads this when it makes its clips, in the real frame
  // server too; workers inherit it.
  if (line_.no_warnings) setenv("TREL_NO_WARNINGS", "1", 1);
  const std::string plugin = line_.plugin.empty() ? DefaultPluginPath() : line_.plugin;
  session_ = std::make_unique<Session>(plugin, ScriptEnvironment::FrameOptions{});
  for (const auto& a : line_.script_args) session_->Preset(a.first, a.second);
  if (line_.inline_script)
    clip_ = session_->Evaluate(*line_.inline_script, "-e");
  else
    clip_ = session_->Evaluate(ReadScript(line_.script_file), line_.script_file);
}

// A --jobs value of 0 means one worker for each core. There are never more workers than frames: 8
// asked for 3 frames gives 3.
int Command::Workers(int frames) const {
  const int asked = line_.jobs > 0 ? line_.jobs : Cores();
  const int workers = std::max(1, std::min(asked, frames));
  // Where workers cannot be forked safely, the frames are made here.
  return workers > 1 && !WorkerPool::CanFork() ? 1 : workers;
}

// Works on a copy, so the clip itself keeps its rate. Only the rate changes, not the frame count:
// 100 frames at 25/1 shown as 50/1 last 2 seconds instead of 4.
VideoInfo Command::Output() const {
  VideoInfo vi = clip_->GetVideoInfo();
  if (line_.fps) {
    vi.fps_numerator = line_.fps->numerator;
    vi.fps_denominator = line_.fps->denominator;
  }
  return vi;
}

int Command::Info() {
  Load();
  const VideoInfo vi = Output();
  // Named after the script, beside it, so that the printed line runs as is.
  std::string output = "out.mp4";
  if (!line_.inline_script) {
    const size_t slash = line_.script_file.rfind('/');
    const size_t dot = line_.script_file.rfind('.');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    // The dot counts only after the first character of the base name. "a.b/clip" has its dot in
    // the folder and gives "a.b/clip.mp4", while "dir/x.avs" gives "dir/x.mp4".
    const std::string stem = line_.script_file.substr(
        0, dot != std::string::npos && dot > base ? dot : std::string::npos);
    // A path ending in a slash has no base name, and then "out.mp4" stays. Either way the name
    // ends in .mp4, which is why the container found for it below is used without a null check.
    if (stem.size() > base) output = stem + ".mp4";
  }
  const std::string reading =
      ReadingSettings(clip_->SetCacheHints(kReadingHint, 0),
                      clip_->SetCacheHints(kFirstNumberHint, 0), vi.num_frames);
  PrintOut(line_.json
               ? DescribeAsJson(vi)
               : DescribeForPeople(vi, RawLine(output, VideoWriter::ContainerOf(output)->defaults),
                                   PlayLine(), reading));
  return 0;
}

// Needs Load to have run. The verb serves only the error message; the range is resolved against
// the clip's own frame count.
FrameRange::Frames Command::WritableFrames(const char* verb) const {
  const VideoInfo& vi = clip_->GetVideoInfo();
  if (vi.pixel_type != CS_BGR32 && vi.pixel_type != CS_BGR64)
    throw std::runtime_error(std::string("trel ") + verb +
                             " writes RGB32 and RGB64 clips only, and this clip's pixel type is " +
                             PixelTypeName(vi.pixel_type));
  return line_.frames.Resolve(vi.num_frames);
}

// The counts are compared for inequality, not order, so a count that wraps around is still seen as
// changed. In a worker process this updates the worker's own copies of the counts and of
// unreadable_, which is why DriveRun sends the flags to the parent.
PVideoFrame Command::Frame(int n) {
  PVideoFrame frame = session_->GetFrame(n);
  // One request at a time here, so a change of the count is frame n's.
  const auto count = static_cast<uint32_t>(clip_->SetCacheHints(kUnreadableFramesHint, 0));
  last_unreadable_ = count != unreadable_count_;
  unreadable_count_ = count;
  const auto held = static_cast<uint32_t>(clip_->SetCacheHints(kHeldFramesHint, 0));
  last_held_ = held != held_count_;
  held_count_ = held;
  unreadable_.Add(n, last_unreadable_, last_held_);
  const VideoInfo& vi = clip_->GetVideoInfo();
  // The sinks are handed frames without a further check here, so a missing frame or one of another
  // size stops the run at this point.
  if (!frame || frame->GetRowSize() != vi.BytesFromPixels(vi.width) ||
      frame->GetHeight() != vi.height)
    throw std::runtime_error("frame " + std::to_string(n) + " does not have the clip's size " +
                             std::to_string(vi.width) + "x" + std::to_string(vi.height));
  return frame;
}

// Uses lstat, so a symbolic link whose target is gone still counts as a file that is there.
bool Command::Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

void Command::CheckOverwrite(const std::string& path, bool pictures) const {
  if (!line_.overwrite && Exists(path))
    throw std::runtime_error(
        "\"" + path + "\" exists; give --overwrite (-y) to replace it" +
        (pictures ? ", or --skip-existing (-n) to keep the files there and make the rest" : ""));
}

// Repeats only what decides which frames come out. --fps is left out because Raw does not use it;
// RawLine and PlayLine pass the rate on through Output() to the program that reads the pipe.
std::string Command::RawCommand() const {
  std::string s = ShellQuoted(line_.program) + " raw";
  if (!line_.plugin.empty()) s += " --plugin " + ShellQuoted(line_.plugin);
  for (const auto& a : line_.script_args) s += " --arg " + ShellQuoted(a.first + "=" + a.second);
  if (line_.inline_script)
    s += " -e " + ShellQuoted(*line_.inline_script);
  else
    s += " " + ShellQuoted(line_.script_file);
  if (line_.frames.given()) s += " --frames " + line_.frames.text();
  return s;
}

// The encoder text goes in as it is, so a caller must have quoted its words for the shell already,
// as Render does; the output name is quoted here.
std::string Command::RawLine(const std::string& output, const std::string& encoder) const {
  std::string s = RawCommand() + " | ffmpeg";
  for (const std::string& w : VideoWriter::InputArguments(Output())) s += " " + w;
  return s + " " + encoder + " " + ShellQuoted(output);
}

std::string Command::PlayLine() const {
  std::string s = RawCommand() + " | ffplay";
  for (const std::string& w : PlayerSink::InputArguments(Output())) s += " " + w;
  return s;
}

int Command::Render() {
  const VideoWriter::Container* video = VideoWriter::ContainerOf(line_.output);
  // These conflicts depend on whether the output name is a video's, which the parser does not look
  // at. They are raised before Load, so a usage mistake costs no script run.
  if (video && (line_.alpha != CommandLine::Alpha::kAuto || line_.quality >= 0 || line_.chroma))
    throw UsageError(
        "--alpha, --quality and --chroma are for pictures; give ffmpeg's own settings with "
        "--ffmpeg for \"" +
        line_.output + "\"");
  if (video && line_.skip_existing)
    throw UsageError("--skip-existing (-n) is for pictures, one file a frame, not the video \"" +
                     line_.output + "\"");
  if (!video && line_.ffmpeg)
    throw UsageError("--ffmpeg is for video files (.mp4, .mkv, ...), not \"" + line_.output + "\"");
  if (video) {
    // The whole clip goes into one file, whatever its name holds.
    Load();
    const FrameRange::Frames frames = WritableFrames("render");
    TempFile::CheckFolder(line_.output);
    CheckOverwrite(line_.output, false);
    // The settings are worked out and checked before the sink is built, so that a refusal comes
    // before any frame is made. The same words are then quoted one by one for the printable
    // command line.
    const std::vector<std::string> encoder = VideoWriter::EncoderArguments(*video, line_.ffmpeg);
    VideoWriter::CheckCarried(line_.output, encoder, Output());
    std::string words;
    for (const std::string& w : encoder) words += (words.empty() ? "" : " ") + ShellQuoted(w);
    VideoSink sink(line_.output, Output(), *video, encoder, RawLine(line_.output, words));
    Drive(frames, sink);
    // Reached only when every frame went through; an error in Drive leaves by exception and skips
    // it.
    sink.Finish();
    return 0;
  }
  const OutputNames names(line_.output, line_.start_number);
  Load();
  const FrameRange::Frames frames = WritableFrames("render");
  // Names and format are checked at both ends before anything is written:
  // names grow with the number, and a bad pattern should fail at once.
  const std::string format = PictureWriter::FormatOf(names.Name(frames.first));
  PictureWriter::FormatOf(names.Name(frames.last));
  const PictureWriter::ChromaFormat chroma = PictureWriter::ChromaOf(format);
  if (line_.chroma && chroma == PictureWriter::ChromaFormat::kNone)
    throw UsageError("--chroma is for JPEG and WebP pictures, not \"" + names.Name(frames.first) +
                     "\"");
  // 420 passes for WebP, as it asks for what the format does anyway.
  if (line_.chroma && line_.chroma != 420 && chroma == PictureWriter::ChromaFormat::kOnly420)
    throw UsageError("WebP pictures keep chroma at 4:2:0 only, not --chroma " +
                     std::to_string(line_.chroma));
  names.CheckCount(frames.count());
  TempFile::CheckFolder(names.Name(frames.first));
  PictureWriter::Options options;
  options.alpha = line_.alpha == CommandLine::Alpha::kDrop   ? PictureWriter::Options::Alpha::kDrop
                  : line_.alpha == CommandLine::Alpha::kKeep ? PictureWriter::Options::Alpha::kKeep
                                                             : PictureWriter::Options::Alpha::kAuto;
  options.quality = line_.quality;
  // A chroma of 0, meaning the option was not given, falls to 4:2:0 along with 420.
  options.chroma = line_.chroma == 444   ? PictureWriter::Options::Chroma::k444
                   : line_.chroma == 422 ? PictureWriter::Options::Chroma::k422
                                         : PictureWriter::Options::Chroma::k420;

  // Before any frame is made: a file lost to a typo in -o is lost for good.
  // With -y nothing needs checking, however long the range.
  std::vector<FrameRange::Frames> runs = {frames};
  if (!line_.overwrite) {
    const std::vector<int> existing = names.Existing(frames.first, frames.last);
    if (!line_.skip_existing && !existing.empty())
      CheckOverwrite(names.Name(existing.front()), true);
    // The frames between those that are there, as runs.
    runs.clear();
    // Walks the existing numbers, which must be ascending, and keeps the gaps. For frames 0 to 9
    // with 3, 4 and 7 there, the runs are 0-2, 5-6 and 8-9; 4 adds none because next has already
    // reached it.
    int next = frames.first;
    for (const int n : existing) {
      if (n > next) runs.push_back({next, n - 1});
      next = n + 1;
    }
    if (next <= frames.last) runs.push_back({next, frames.last});
  }
  const int pixel_type = clip_->GetVideoInfo().pixel_type;
  // Said once, here, rather than by each worker for each picture.
  if (pixel_type == CS_BGR64 && !PictureWriter::Holds16Bits(format) && !runs.empty() &&
      !line_.no_warnings)
    std::fprintf(
        stderr,
        "trel: %s holds 8-bit samples only: the RGB64 frames are written as 8-bit pictures\n",
        format.c_str());
  PictureSink sink(names, options, pixel_type);
  // When every picture exists already, runs is empty and no frame is made.
  Drive(runs, sink);
  return 0;
}

int Command::Raw() {
  const int out_fd = StandardOutput::fd();
  // Checked before Load, so that a user at a terminal gets the message without waiting for the
  // script.
  if (isatty(out_fd))
    throw std::runtime_error(
        "trel raw writes binary pictures; pipe it into a program or redirect it to a file");
  Load();
  const FrameRange::Frames frames = WritableFrames("raw");
  RawWriter sink(out_fd);
  // A reader that stops early, such as head, ends the run with status 0. Other errors pass
  // through.
  try {
    Drive(frames, sink);
  } catch (const RawWriter::Closed&) {
    // The reader has all it wanted.
  }
  return 0;
}

int Command::Play() {
  Load();
  const FrameRange::Frames frames = WritableFrames("play");
  const std::string title = line_.inline_script ? std::string("trel -e") : line_.script_file;
  PlayerSink sink(Output(), title, PlayLine());
  try {
    Drive(frames, sink);
  } catch (const RawWriter::Closed&) {
    // The window was closed before the end.
  }
  // Finish is called after an early close too, and its result alone decides the exit status.
  return sink.Finish() == 0 ? 0 : 1;
}

void Command::Drive(const FrameRange::Frames& frames, FrameSink& sink) {
  Drive(std::vector<FrameRange::Frames>{frames}, sink);
}

// One Progress spans all runs, with done carrying the frames of earlier ones. With runs 0-2 and
// 5-6, frame 5 reports 3 + 5 - 5 + 1 = 4 of 5. The line is shown only when standard error is a
// terminal and --quiet was not given.
void Command::Drive(const std::vector<FrameRange::Frames>& runs, FrameSink& sink) {
  int total = 0;
  for (const FrameRange::Frames& r : runs) total += r.count();
  Progress progress(total, !line_.quiet && isatty(STDERR_FILENO));
  progress.Update(0);
  int done = 0;
  for (const FrameRange::Frames& r : runs) {
    DriveRun(r, sink, progress, done);
    done += r.count();
  }
}

void Command::DriveRun(const FrameRange::Frames& frames, FrameSink& sink, Progress& progress,
                       int done) {
  const int workers = Workers(frames.count());
  if (workers == 1) {
    for (int n = frames.first; n <= frames.last; ++n) {
      sink.Write(n, *Frame(n));
      progress.Update(done + n - frames.first + 1);
    }
    return;
  }

  // Some sinks need all frames in this process, in order, such as one writing a single stream.
  // Others can write where the frame is made, and then only word of completion comes back.
  const bool handed_over = !sink.WrittenWhereMade();
  WorkerPool pool(workers, Cores(), handed_over, frames.first, frames.last, [&](WorkerLink& link) {
    // The output belongs to the parent. A copy left open in a worker could keep a pipe's reader
    // from seeing its end.
    StandardOutput::Close();
    // Frames are made where the command can read them.
    if (handed_over) session_->env().UseFrameMemory(link.frames());
    for (int n; link.Take(&n);) {
      const PVideoFrame frame = Frame(n);
      if (!handed_over) sink.Write(n, *frame);
      // Sent before the frame or the done message, because the parent notes both flags as soon as
      // Await has returned the delivery for n.
      if (last_unreadable_) link.SendUnreadable(n);
      if (last_held_) link.SendHeld(n);
      if (handed_over)
        link.SendFrame(n, frame);
      else
        link.SendDone(n);
    }
  });
  // Workers may finish in any order, but waiting for n in turn keeps the sink's input, the notes
  // and the progress line in frame order.
  for (int n = frames.first; n <= frames.last; ++n) {
    // Stays -1 unless Await names the process that was making the frame; Abandon gets it either
    // way.
    pid_t maker = -1;
    WorkerPool::Delivery d;
    try {
      d = pool.Await(n, &maker);
    } catch (const std::exception&) {
      sink.Abandon(n, maker);
      // Workers writing pictures may have finished later frames; once they
      // have stopped, those go.
      if (!handed_over) {
        // The workers must stop first, or one could write another picture after the discard.
        pool.Stop();
        // The range ends before the first frame no worker took. If frame 10 of 0 to 99 fails and
        // Untaken gives 14, frames 11 to 13 are discarded; the minimum keeps the end at the run's
        // last frame.
        sink.Discard(n + 1, std::min(pool.Untaken(), frames.last + 1) - 1);
      }
      throw;
    }
    // The notes a worker made stay in its own process, so they are entered again here.
    unreadable_.Add(n, d.unreadable, d.held);
    if (handed_over)
      pool.Forward(d.worker, d.record, [&](const VideoFrame& frame) { sink.Write(n, frame); });
    progress.Update(done + n - frames.first + 1);
  }
}

}  // namespace trel::cli
