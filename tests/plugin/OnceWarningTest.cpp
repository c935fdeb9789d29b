// A clip's warning: one whole line, once, whichever thread gets there
// first, and none at all under TREL_NO_WARNINGS.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plugin/OnceWarning.h"
#include "tests/support/CapturedStderr.h"
#include "tests/support/TempDir.h"

namespace {

// Sets or clears the variable for the object's life.
class Variable {
 public:
  // The old value is copied before the change, because setenv may invalidate the pointer getenv
  // gave. An empty optional clears the variable, which differs from setting it to an empty string.
  explicit Variable(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("TREL_NO_WARNINGS")) old_ = old;
    if (value)
      setenv("TREL_NO_WARNINGS", value->c_str(), 1);
    else
      unsetenv("TREL_NO_WARNINGS");
  }
  ~Variable() {
    if (old_)
      setenv("TREL_NO_WARNINGS", old_->c_str(), 1);
    else
      unsetenv("TREL_NO_WARNINGS");
  }

 private:
  std::optional<std::string> old_;
};

TEST(OnceWarning, ManyThreadsWriteOneWholeLine) {
  const Variable on(std::nullopt);
  TempDir dir;
  CapturedStderr err(dir.file("err"));
  OnceWarning warning;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  std::set<std::string> lines;
  for (int t = 0; t < 8; ++t) {
    const std::string line = "thread " + std::to_string(t) + std::string(2000, 'x');
    lines.insert(line + "\n");
    // Each thread holds its own copy of the line, as the loop's string dies while the thread runs,
    // and spins on go so that all eight reach Issue at about the same time.
    threads.emplace_back([&warning, &go, line] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 100; ++i) warning.Issue(line);
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(warning.Pending());
  const std::string text = err.Text();
  // The set holds each thread's line with its newline, so a second line, a torn one or two mixed
  // together would count 0 here.
  EXPECT_EQ(lines.count(text), 1u) << text.substr(0, 80);
}

TEST(OnceWarning, AChildForkedAfterTheClipWasMadeSharesTheFlag) {
  const Variable on(std::nullopt);
  TempDir dir;
  CapturedStderr err(dir.file("err"));
  OnceWarning warning;
  const pid_t child = fork();
  if (child == 0) {
    warning.Issue("from the child");
    // _exit runs neither destructors nor exit handlers, so the child's copies of dir and err undo
    // nothing the parent still uses.
    _exit(0);
  }
  int status = 0;
  // The wait orders the two processes: the child has issued before the parent looks, and the
  // parent can see that only through memory both share.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(warning.Pending());
  warning.Issue("from the parent");
  EXPECT_EQ(err.Text(), "from the child\n");
}

TEST(OnceWarning, TrelNoWarningsSilencesAllButEmptyAndZero) {
  const struct {
    std::optional<std::string> value;
    bool warns;
  } cases[] = {{std::nullopt, true}, {"", true}, {"0", true}, {"1", false}, {"yes", false}};
  for (const auto& c : cases) {
    const Variable v(c.value);
    TempDir dir;
    CapturedStderr err(dir.file("err"));
    OnceWarning warning;
    EXPECT_EQ(warning.Pending(), c.warns) << c.value.value_or("(unset)");
    warning.Issue("seen");
    warning.Issue("again");
    EXPECT_EQ(err.Text(), c.warns ? "seen\n" : "") << c.value.value_or("(unset)");
  }
}

}  // namespace
