#include "cli/VideoWriter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "cli/FatalSignals.h"
#include "cli/RawWriter.h"
#include "cli/UsageError.h"

namespace trel::cli {

namespace {

// The run's ffmpeg, for the signal clean-up: killed and reaped before its
// temporary file goes, since an ffmpeg still starting up would otherwise
// make the file again after trel removed it.
volatile std::sig_atomic_t g_encoder = 0;

void StopEncoder() {
  const pid_t pid = g_encoder;
  if (pid <= 0) return;
  const int saved = errno;
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  errno = saved;
}

// H.264 in yuv420p plays everywhere; AVI and NUT take a lossless FFV1
// stream that keeps alpha.
const VideoWriter::Container kContainers[] = {
    {"mp4", "mp4", "-c:v libx264 -pix_fmt yuv420p"},
    {"m4v", "ipod", "-c:v libx264 -pix_fmt yuv420p"},
    {"mov", "mov", "-c:v libx264 -pix_fmt yuv420p"},
    {"mkv", "matroska", "-c:v libx264 -pix_fmt yuv420p"},
    {"ts", "mpegts", "-c:v libx264 -pix_fmt yuv420p"},
    {"webm", "webm", "-c:v libvpx-vp9 -pix_fmt yuv420p -crf 32 -b:v 0"},
    {"avi", "avi", "-c:v ffv1 -pix_fmt bgra"},
    {"nut", "nut", "-c:v ffv1 -pix_fmt bgra"},
    {"mpg", "mpeg", "-c:v mpeg2video -pix_fmt yuv420p -q:v 2"},
    {"mpeg", "mpeg", "-c:v mpeg2video -pix_fmt yuv420p -q:v 2"},
    {"m2v", "mpeg2video", "-c:v mpeg2video -pix_fmt yuv420p -q:v 2"},
    {"wmv", "asf", "-c:v wmv2 -q:v 2"},
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// ffmpeg's names for the video codec option, with or without a stream
// specifier.
bool NamesCodec(const std::string& w) {
  return w == "-c" || w == "-codec" || w == "-vcodec" || StartsWith(w, "-c:v") ||
         StartsWith(w, "-codec:v");
}

bool NamesPixelFormat(const std::string& w) { return StartsWith(w, "-pix_fmt"); }

bool NamesFilter(const std::string& w) {
  return w == "-vf" || StartsWith(w, "-filter:v") || w == "-filter_complex";
}

// The value of the last option that name() accepts, or empty.
std::string LastValue(const std::vector<std::string>& words, bool (*name)(const std::string&)) {
  std::string value;
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (name(words[i])) value = words[i + 1];
  return value;
}

std::vector<char*> Argv(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

const VideoWriter::Container* VideoWriter::ContainerOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  const std::string ext = Lower(path.substr(dot + 1));
  for (const Container& c : kContainers)
    if (ext == c.extension) return &c;
  return nullptr;
}

std::vector<std::string> VideoWriter::SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        word += c;
    } else if (quote == '"') {
      if (c == '"')
        quote = 0;
      else if (c == '\\' && i + 1 < text.size() && std::strchr("\"\\$`", text[i + 1]))
        word += text[++i];
      else
        word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
      in_word = true;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quote) throw UsageError(std::string("--ffmpeg: the ") + quote + " quote is not closed");
  if (in_word) words.push_back(word);
  return words;
}

std::vector<std::string> VideoWriter::InputArguments(const VideoInfo& vi) {
  return RawWriter::InputArguments(vi, {"-pix_fmt", "-s", "-r"});
}

std::vector<std::string> VideoWriter::EncoderArguments(const Container& container,
                                                       const std::optional<std::string>& words) {
  const std::vector<std::string> defaults = SplitWords(container.defaults);
  if (!words) return defaults;
  const std::vector<std::string> own = SplitWords(*words);
  bool codec = false, format = false;
  for (size_t i = 0; i < own.size(); ++i) {
    codec = codec || NamesCodec(own[i]);
    format = format || NamesPixelFormat(own[i]) ||
             (NamesFilter(own[i]) && i + 1 < own.size() &&
              own[i + 1].find("format") != std::string::npos);
  }
  std::vector<std::string> result;
  for (size_t i = 0; i + 1 < defaults.size(); i += 2) {
    const bool is_format = NamesPixelFormat(defaults[i]);
    if (is_format ? !format : !codec) result.insert(result.end(), {defaults[i], defaults[i + 1]});
  }
  // The user's words come last: where they repeat a default, theirs wins.
  result.insert(result.end(), own.begin(), own.end());
  return result;
}

void VideoWriter::CheckCarried(const std::string& path, const std::vector<std::string>& encoder,
                               const VideoInfo& vi) {
  const std::string codec = LastValue(encoder, NamesCodec);
  const std::string format = LastValue(encoder, NamesPixelFormat);
  const std::string rate =
      std::to_string(vi.fps_numerator) + "/" + std::to_string(vi.fps_denominator);
  if (codec == "mpeg2video" || codec == "mpeg1video") {
    // The rates its header can name; ffmpeg puts any other on the nearest
    // one and drops or repeats frames to fit.
    static const unsigned kRates[][2] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001},
                                         {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};
    bool known = false;
    for (const auto& r : kRates)
      known = known || (static_cast<uint64_t>(vi.fps_numerator) * r[1] ==
                        static_cast<uint64_t>(vi.fps_denominator) * r[0]);
    if (!known)
      throw std::runtime_error(
          "\"" + path + "\": MPEG video cannot carry " + rate +
          " fps (ffmpeg would re-time it); its rates are 24000/1001, 24, 25, 30000/1001, 30, 50, "
          "60000/1001 and 60. Give --fps with one of them, write .mp4 or .mkv, or choose "
          "another codec with --ffmpeg \"-c:v ...\"");
  }
  // Encoders that refuse an odd size, measured: H.264 and HEVC in 4:2:0
  // (4:4:4 takes any), WMV an odd width in any format.
  const bool subsampled = format == "yuv420p" || format == "yuvj420p" || format == "nv12";
  const struct {
    const char* codec;
    const char* name;
    bool only_subsampled;
    bool height;
  } kEven[] = {{"libx264", "H.264 in yuv420p", true, true},
               {"libx265", "HEVC in yuv420p", true, true},
               {"wmv2", "WMV", false, false}};
  for (const auto& e : kEven) {
    if (codec != e.codec || (e.only_subsampled && !subsampled)) continue;
    if (vi.width % 2 == 0 && (!e.height || vi.height % 2 == 0)) continue;
    throw std::runtime_error("\"" + path + "\": " + e.name + " needs an even width" +
                             (e.height ? " and height" : "") + ", and the clip is " +
                             std::to_string(vi.width) + "x" + std::to_string(vi.height) +
                             ". Pad it with --ffmpeg \"-vf pad=ceil(iw/2)*2:ceil(ih/2)*2\", or "
                             "write .webm or .avi");
  }
}

VideoWriter::VideoWriter(const std::string& path, const VideoInfo& vi, const Container& container,
                         const std::vector<std::string>& encoding, const std::string& raw_line)
    : path_(path), file_(path) {
  // The banner and the statistics line would mix with trel's progress;
  // errors still come through, and more where the user asks for it.
  std::vector<std::string> words = {"ffmpeg", "-hide_banner", "-nostdin", "-nostats"};
  bool loglevel = false;
  for (const std::string& w : encoding) loglevel = loglevel || w == "-loglevel" || w == "-v";
  if (!loglevel) words.insert(words.end(), {"-loglevel", "error"});
  // libx265 logs on its own, past ffmpeg's level, unless told as well.
  bool x265_params = false;
  for (const std::string& w : encoding) x265_params = x265_params || w == "-x265-params";
  const bool quiet_x265 = !loglevel && !x265_params && LastValue(encoding, NamesCodec) == "libx265";
  for (std::string& w : InputArguments(vi)) words.push_back(std::move(w));
  words.push_back("-f");
  words.push_back(container.muxer);
  words.insert(words.end(), encoding.begin(), encoding.end());
  if (quiet_x265) words.insert(words.end(), {"-x265-params", "log-level=error"});
  // The temporary name has no extension, and "file:" keeps ffmpeg from
  // reading a colon in the folder's name as a protocol.
  words.push_back("-y");
  words.push_back("file:" + file_.path());

  // A failed ffmpeg closes its input: that must come back as an error here,
  // not as a signal that ends trel and leaves the temporary file.
  std::signal(SIGPIPE, SIG_IGN);
  log_ = memfd_create("ffmpeg-log", MFD_CLOEXEC);
  int in[2], exec_error[2];
  if (log_ < 0 || pipe2(in, O_CLOEXEC) != 0) {
    const int error = errno;
    if (log_ >= 0) close(log_);
    throw std::runtime_error(std::string("cannot start ffmpeg: ") + std::strerror(error));
  }
  if (pipe2(exec_error, O_CLOEXEC) != 0) {
    close(log_);
    close(in[0]);
    close(in[1]);
    throw std::runtime_error(std::string("cannot start ffmpeg: ") + std::strerror(errno));
  }
  fcntl(in[1], F_SETPIPE_SZ, 1 << 20);
  std::vector<char*> argv = Argv(words);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // ffmpeg never outlives trel: an interrupted run leaves nothing.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    std::signal(SIGPIPE, SIG_DFL);
    dup2(in[0], STDIN_FILENO);
    dup2(log_, STDOUT_FILENO);
    dup2(log_, STDERR_FILENO);
    execvp("ffmpeg", argv.data());
    const int error = errno;
    (void)!write(exec_error[1], &error, sizeof error);
    _exit(127);
  }
  const int fork_error = errno;
  close(in[0]);
  close(exec_error[1]);
  if (pid_ < 0) {
    close(log_);
    close(in[1]);
    close(exec_error[0]);
    throw std::runtime_error(std::string("cannot start ffmpeg: ") + std::strerror(fork_error));
  }
  in_ = in[1];
  // Clean-ups run last first, so this one before the temporary file's.
  g_encoder = pid_;
  FatalSignals::OnSignal(StopEncoder);
  int error = 0;
  ssize_t n;
  do n = read(exec_error[0], &error, sizeof error);
  while (n < 0 && errno == EINTR);
  close(exec_error[0]);
  if (n == sizeof error) {
    // The destructor does not run for a constructor that raises.
    Wait();
    close(in_);
    close(log_);
    if (error == ENOENT)
      throw std::runtime_error(
          "ffmpeg is not installed (no ffmpeg on PATH); trel encodes video through it. Install "
          "it, or pipe the frames yourself:\n  " +
          raw_line);
    throw std::runtime_error(std::string("cannot start ffmpeg: ") + std::strerror(error));
  }
}

VideoWriter::~VideoWriter() {
  if (in_ >= 0) close(in_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (log_ >= 0) close(log_);
}

void VideoWriter::Write(const VideoFrame& frame) { Check(RawWriter::Send(in_, frame)); }

void VideoWriter::Check(int error) {
  if (error == EPIPE) Failed();
  if (error != 0)
    throw std::runtime_error("cannot write to ffmpeg for \"" + path_ +
                             "\": " + std::strerror(error));
}

void VideoWriter::Finish() {
  close(in_);
  in_ = -1;
  if (Wait() != 0) Failed();
  // What ffmpeg said on a clean run (warnings it chose to give) is passed on.
  const std::string said = Said();
  if (!said.empty()) std::fprintf(stderr, "%s", said.c_str());
  file_.Commit();
}

void VideoWriter::Failed() {
  if (in_ >= 0) close(in_);
  in_ = -1;
  const int status = Wait();
  std::string said = Said();
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  const std::string how = status >= 0   ? "ended with status " + std::to_string(status)
                          : signal_ > 0 ? "was killed by signal " + std::to_string(signal_)
                                        : std::string("was lost");
  throw std::runtime_error("ffmpeg " + how + " writing \"" + path_ + "\"" +
                           (said.empty() ? std::string() : ":\n" + said));
}

int VideoWriter::Wait() {
  if (pid_ <= 0) return status_;
  int st = 0;
  pid_t r;
  do r = waitpid(pid_, &st, 0);
  while (r < 0 && errno == EINTR);
  g_encoder = 0;
  pid_ = -1;
  if (r < 0) return status_ = -1;
  if (WIFSIGNALED(st)) {
    signal_ = WTERMSIG(st);
    return status_ = -1;
  }
  return status_ = WEXITSTATUS(st);
}

std::string VideoWriter::Said() const {
  std::string text;
  char buffer[4096];
  off_t at = 0;
  // ffmpeg's errors are a few lines; a flood of them is cut.
  while (text.size() < 16384) {
    const ssize_t n = pread(log_, buffer, sizeof buffer, at);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    at += n;
  }
  return text;
}

}  // namespace trel::cli
