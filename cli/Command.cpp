#include "cli/Command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <sched.h>
#include <unistd.h>

#include "cli/ClipDescription.h"
#include "cli/OutputNames.h"
#include "cli/PictureWriter.h"
#include "cli/Progress.h"
#include "cli/RawWriter.h"
#include "cli/TempFile.h"
#include "cli/WorkerPool.h"
#include "cli/UsageError.h"
#include "host/PluginLoader.h"
#include "host/ScriptLexer.h"
#include "host/Session.h"

namespace {

struct FileCloser {
  int fd;
  ~FileCloser() { close(fd); }
};

std::string ReadScript(const std::string& path) {
  auto fail = [&path](int error) {
    return std::runtime_error("cannot read script \"" + path + "\": " + std::strerror(error));
  };
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw fail(errno);
  const FileCloser closer{fd};
  struct stat st {};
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
    if (text.size() > ScriptLexer::kMaxBytes) throw too_large();
  }
}

void PrintOut(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    throw std::runtime_error(std::string("cannot write standard output: ") +
                             std::strerror(errno));
}

int Cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace

Command::Command(const CommandLine& line) : line_(line) {}

Command::~Command() = default;

int Command::Run() {
  if (line_.worker) return RunWorker();
  switch (line_.verb) {
    case CommandLine::Verb::kInfo: return Info();
    case CommandLine::Verb::kRender: return Render();
    case CommandLine::Verb::kRaw: return Raw();
  }
  return 1;
}

void Command::Load() {
  const std::string plugin = line_.plugin.empty() ? DefaultPluginPath() : line_.plugin;
  session_ = std::make_unique<Session>(plugin, ScriptEnvironment::FrameOptions{});
  if (line_.inline_script)
    clip_ = session_->Evaluate(*line_.inline_script, "-e");
  else
    clip_ = session_->Evaluate(ReadScript(line_.script_file), line_.script_file);
}

int Command::RunWorker() {
  int status = 1;
  std::string message;
  try {
    return line_.verb == CommandLine::Verb::kRender ? Render() : Raw();
  } catch (const UsageError& e) {
    status = 2;
    message = e.what();
  } catch (const std::exception& e) {
    message = e.what();
  }
  try {
    WorkerRecord::Send(STDOUT_FILENO, WorkerRecord::kError, status, message.data(),
                       message.size());
  } catch (const std::exception&) {
    // The command has gone; nobody is left to tell.
  }
  return status;
}

int Command::Workers(int frames) const {
  if (line_.worker) return 1;
  const int asked = line_.jobs > 0 ? line_.jobs : Cores();
  return std::max(1, std::min(asked, frames));
}

bool Command::Mine(int n) const {
  return !line_.worker || n % line_.worker->count == line_.worker->index;
}

int Command::Info() {
  Load();
  const VideoInfo& vi = clip_->GetVideoInfo();
  PrintOut(line_.json ? DescribeAsJson(vi) : DescribeForPeople(vi));
  return 0;
}

FrameRange::Frames Command::WritableFrames(const char* verb) const {
  const VideoInfo& vi = clip_->GetVideoInfo();
  if (vi.pixel_type != CS_BGR32)
    throw std::runtime_error(std::string("trel ") + verb +
                             " writes RGB32 clips only, and this clip's pixel type is " +
                             PixelTypeName(vi.pixel_type));
  return line_.frames.Resolve(vi.num_frames);
}

PVideoFrame Command::Frame(int n) {
  PVideoFrame frame = session_->GetFrame(n);
  const VideoInfo& vi = clip_->GetVideoInfo();
  if (!frame || frame->GetRowSize() != vi.width * 4 || frame->GetHeight() != vi.height)
    throw std::runtime_error("frame " + std::to_string(n) +
                             " does not have the clip's size " + std::to_string(vi.width) +
                             "x" + std::to_string(vi.height));
  return frame;
}

int Command::Render() {
  const OutputNames names(line_.output);
  Load();
  const FrameRange::Frames frames = WritableFrames("render");
  names.CheckCount(frames.count());
  // Names and format are checked at both ends before anything is written:
  // names grow with the number, and a bad pattern should fail at once.
  PictureWriter::FormatOf(names.Name(frames.first));
  PictureWriter::FormatOf(names.Name(frames.last));

  if (line_.worker) {
    for (int n = frames.first; n <= frames.last; ++n) {
      if (!Mine(n)) continue;
      PictureWriter::Write(*Frame(n), names.Name(n));
      WorkerRecord::Send(STDOUT_FILENO, WorkerRecord::kDone, n, nullptr, 0);
    }
    return 0;
  }

  Progress progress(frames.count(), !line_.quiet && isatty(STDERR_FILENO));
  progress.Update(0);
  const int workers = Workers(frames.count());
  if (workers == 1) {
    for (int n = frames.first; n <= frames.last; ++n) {
      PictureWriter::Write(*Frame(n), names.Name(n));
      progress.Update(n - frames.first + 1);
    }
    return 0;
  }
  WorkerPool pool(line_.args, workers, Cores());
  for (int n = frames.first; n <= frames.last; ++n) {
    const int k = n % workers;
    const pid_t pid = pool.pid(k);
    try {
      pool.Next(k);
    } catch (const std::exception&) {
      // A worker killed in the middle of frame n may leave its temporary
      // file; the ones still running remove theirs when stopped.
      TempFile::RemoveLeftovers(names.Name(n), pid);
      throw;
    }
    progress.Update(n - frames.first + 1);
  }
  return 0;
}

int Command::Raw() {
  if (isatty(STDOUT_FILENO))
    throw std::runtime_error(
        "trel raw writes binary pictures; pipe it into a program or redirect it to a file");
  Load();
  const FrameRange::Frames frames = WritableFrames("raw");
  if (line_.worker) {
    for (int n = frames.first; n <= frames.last; ++n)
      if (Mine(n)) WorkerRecord::SendFrame(STDOUT_FILENO, n, *Frame(n));
    return 0;
  }

  RawWriter out(STDOUT_FILENO);
  try {
    const int workers = Workers(frames.count());
    if (workers == 1) {
      for (int n = frames.first; n <= frames.last; ++n) out.Write(*Frame(n));
    } else {
      WorkerPool pool(line_.args, workers, Cores());
      for (int n = frames.first; n <= frames.last; ++n) {
        const int k = n % workers;
        RawWriter::Check(pool.Forward(k, pool.Next(k).size, STDOUT_FILENO));
      }
    }
  } catch (const RawWriter::Closed&) {
    // The reader has all it wanted.
  }
  return 0;
}
