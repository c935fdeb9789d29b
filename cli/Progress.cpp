/*
 * Keeps one status line on standard error. Update decides whether a redraw is due; Draw takes the
 * rate as the average since construction and sets drawn_, which starts the throttling and has the
 * destructor end the line.
 */
#include "cli/Progress.h"

#include <cstdio>
#include <string>

namespace trel::cli {

namespace {

std::string Duration(double seconds) {
  // Rounded before it is split, so 59.6 seconds gives 1:00 and not 0:60.
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

Progress::Progress(int total, bool enabled)
    : total_(total), enabled_(enabled), start_(Clock::now()), last_draw_(start_) {}

Progress::~Progress() {
  if (drawn_) std::fputc('\n', stderr);
}

void Progress::Update(int done) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (done < total_ && drawn_ && now - last_draw_ < std::chrono::milliseconds(200)) return;
  last_draw_ = now;
  Draw(done);
}

void Progress::Draw(int done) {
  const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
  const double fps = elapsed > 0 ? done / elapsed : 0;
  // With no frame done the rate is 0, so dashes stand in for a division by zero.
  std::string left = fps > 0 ? Duration((total_ - done) / fps) : "-:--";
  // The padding wipes what a longer earlier line left behind.
  std::fprintf(stderr, "\r%d/%d frames, %.1f fps, %s left   ", done, total_, fps, left.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace trel::cli
