#include "cli/PlayerSink.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "cli/RawWriter.h"

extern char** environ;

namespace trel::cli {

std::vector<std::string> PlayerSink::InputArguments(const VideoInfo& vi) {
  // ffplay takes the raw demuxer's own option names.
  return RawWriter::InputArguments(vi, {"-pixel_format", "-video_size", "-framerate"});
}

void PlayerSink::Start() {
  // The window ends the run when the clip has been shown; the banner and
  // the status line would mix with trel's progress.
  std::vector<std::string> words = {"ffplay",   "-hide_banner", "-loglevel",     "error",
                                    "-nostats", "-autoexit",    "-window_title", title_};
  for (std::string& w : InputArguments(vi_)) words.push_back(std::move(w));
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // A closed window closes the pipe: that ends the run, not trel by signal.
  std::signal(SIGPIPE, SIG_IGN);
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot start ffplay: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  // Its own messages go where trel's go.
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  const int error = posix_spawnp(&pid_, "ffplay", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  if (error != 0) {
    close(in[1]);
    pid_ = -1;
    if (error == ENOENT)
      throw std::runtime_error(
          "ffplay is not installed (no ffplay on PATH); trel play shows the clip through it. "
          "Install it, or pipe the frames yourself:\n  " +
          play_line_);
    throw std::runtime_error(std::string("cannot start ffplay: ") + std::strerror(error));
  }
  in_ = in[1];
}

void PlayerSink::Write(int, const VideoFrame& frame) {
  if (pid_ < 0) Start();
  RawWriter::Check(RawWriter::Send(in_, frame));
}

int PlayerSink::Finish() {
  if (pid_ < 0) Start();
  if (in_ >= 0) close(in_);
  in_ = -1;
  int st = 0;
  pid_t r;
  do r = waitpid(pid_, &st, 0);
  while (r < 0 && errno == EINTR);
  pid_ = -1;
  if (r < 0) return 1;
  return WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st);
}

PlayerSink::~PlayerSink() {
  if (pid_ > 0) Finish();
}

}  // namespace trel::cli
