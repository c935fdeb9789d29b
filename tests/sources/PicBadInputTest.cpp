// Files that cannot be read, at construction and after it: a clear error
// first, a cleared frame later, never a crash or stale bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/ScriptEnvironment.h"
#include "host/ScriptError.h"
#include "plugin/UnreadableFramesHint.h"
#include "sources/AnimSource.h"
#include "sources/PicSource.h"
#include "tests/support/CapturedStderr.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FrameBytes.h"
#include "tests/support/Picture.h"
#include "tests/support/TempDir.h"

using namespace trel::host;

namespace {

// Fills new frame buffers. It is not zero, so bytes a source left untouched can be told from bytes
// it cleared.
constexpr uint8_t kPoison = 0xCD;

// The fixed seed gives the same bytes in every run, so a failure can be repeated. The arithmetic
// is unsigned and wraps by definition. The shift takes higher bits because the lowest bits of such
// a generator repeat after a few steps.
std::vector<char> Noise(size_t n) {
  std::vector<char> v(n);
  uint32_t s = 12345;
  for (char& c : v) c = static_cast<char>((s = s * 1103515245u + 12345u) >> 16);
  return v;
}

// Keeps the front half, so a PNG still starts with its signature and is recognised before its data
// runs out.
void TruncateToHalf(const std::string& path) {
  std::vector<char> bytes = ReadBytes(path);
  bytes.resize(bytes.size() / 2);
  WriteBytes(path, bytes);
}

// A name of exactly `length` characters inside the folder; no such file.
std::string NameOfLength(const TempDir& dir, size_t length) {
  // The length counts the folder and the slash too, so it must not be less than theirs: the
  // subtraction below is unsigned and would wrap to a huge count.
  std::string name = dir.path() + "/";
  name.append(length - name.size(), 'n');
  return name;
}

// Pairs a source's constructor with the function name its messages start with, so that one test
// body can serve both sources.
struct Source {
  const char* function;
  std::function<PClip(const char*, IScriptEnvironment*)> make;
};

// googletest finds this overload by the argument's type and prints the name in place of the
// struct's raw bytes.
void PrintTo(const Source& s, std::ostream* os) { *os << s.function; }

const Source kSources[] = {
    {"trelreadpic",
     [](const char* n, IScriptEnvironment* e) { return PClip(new PicSource(n, CS_BGR32, e)); }},
    {"trelreadanim",
     [](const char* n, IScriptEnvironment* e) {
       return PClip(new AnimSource(n, false, CS_BGR32, e));
     }},
};

struct OpenCase {
  const char* label;
  std::function<std::string(const TempDir&)> prepare;  // returns the name to open
  // When true, the message is the one about the length, and the library's reason is not looked at.
  bool too_long;
  // The reason after the name; empty: any one-line reason.
  std::string reason = {};
};

// Must stay above kOpenCases: both are initialised at run time in the order they are written, and
// the table copies this string. The reason comes from strerror, so it follows the platform's
// wording.
const std::string kMissing = std::string("unable to open image (") + std::strerror(ENOENT) + ")";

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.label; }

// The last two entries stand on both sides of the limit. A name of 255 characters passes the
// length check and fails as a missing file; one of 256 is refused for its length. Since the 255
// include the folder, no single part of the path is too long for a usual file system, which would
// give another reason than ENOENT.
const OpenCase kOpenCases[] = {
    {"missing_file", [](const TempDir& d) { return d.file("missing.png"); }, false, kMissing},
    {"directory", [](const TempDir& d) { return d.path(); }, false},
    {"empty_file",
     [](const TempDir& d) {
       WriteBytes(d.file("empty.png"), "");
       return d.file("empty.png");
     },
     false, "improper image header"},
    {"truncated_png",
     [](const TempDir& d) {
       WritePicture(d.file("cut.png"), Pattern(40, 30, 1));
       TruncateToHalf(d.file("cut.png"));
       return d.file("cut.png");
     },
     false},
    {"random_bytes_named_png",
     [](const TempDir& d) {
       WriteBytes(d.file("noise.png"), Noise(4000));
       return d.file("noise.png");
     },
     false},
    {"name_of_255_characters", [](const TempDir& d) { return NameOfLength(d, 255); }, false,
     kMissing},
    {"name_of_256_characters", [](const TempDir& d) { return NameOfLength(d, 256); }, true},
};

// Each of the seven cases runs against both sources, which makes 14 tests.
class BadAtOpen : public ::testing::TestWithParam<std::tuple<OpenCase, Source>> {};

TEST_P(BadAtOpen, ClearErrorAtConstruction) {
  const auto& [c, source] = GetParam();
  TempDir dir;
  const std::string name = c.prepare(dir);
  ScriptEnvironment env;
  try {
    PClip clip = source.make(name.c_str(), &env);
    ADD_FAILURE() << "opened " << name;
  } catch (const AvisynthError& e) {
    if (c.too_long) {
      EXPECT_EQ(std::string(e.msg),
                std::string(source.function) + ": filename is longer than 255 characters");
      return;
    }
    // The fixed text, the name, then the library's reason on one line.
    const std::string start = "Couldn't open picture!! \"" + name + "\": ";
    // This has to be an ASSERT: it proves the message is at least as long as the prefix, and
    // without that the next substr could throw.
    ASSERT_EQ(std::string(e.msg).substr(0, start.size()), start);
    const std::string reason = std::string(e.msg).substr(start.size());
    if (!c.reason.empty()) {
      EXPECT_EQ(reason, c.reason);
    }
    EXPECT_FALSE(reason.empty());
    // The library writes names between a backtick and a quote and may add its own source position
    // after an "@". Neither may reach the script's user.
    EXPECT_EQ(reason.find_first_of("\n@`"), std::string::npos) << reason;
  }
}

// The suffixes become parts of test names, which may hold letters, digits and underscores and must
// not repeat. Hence the labels are written with underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BadAtOpen,
                         ::testing::Combine(::testing::ValuesIn(kOpenCases),
                                            ::testing::ValuesIn(kSources)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) + "_" +
                                  std::get<1>(info.param).function;
                         });

// What happens to the file between construction and the frame request.
struct LaterCase {
  const char* label;
  std::function<void(const std::string&)> spoil;
  bool cleared;  // otherwise the new picture by the edge rule
};

void PrintTo(const LaterCase& c, std::ostream* os) { *os << c.label; }

// The clip is 16 x 12. The replacements are smaller (7 x 5) or larger (33 x 21) in both
// directions, so the first has to be extended and the second cut.
const LaterCase kLaterCases[] = {
    {"deleted", [](const std::string& f) { std::filesystem::remove(f); }, true},
    {"truncated", TruncateToHalf, true},
    {"emptied", [](const std::string& f) { WriteBytes(f, ""); }, true},
    {"replaced_by_garbage", [](const std::string& f) { WriteBytes(f, Noise(3000)); }, true},
    {"replaced_by_smaller_picture",
     [](const std::string& f) { WritePicture(f, Pattern(7, 5, 8, true)); }, false},
    {"replaced_by_larger_picture",
     [](const std::string& f) { WritePicture(f, Pattern(33, 21, 9, true)); }, false},
};

class BadLater : public ::testing::TestWithParam<std::tuple<LaterCase, Source>> {};

TEST_P(BadLater, FrameIsClearedOrRefitted) {
  const auto& [c, source] = GetParam();
  TempDir dir;
  const std::string file = dir.file("p.png");
  WritePicture(file, Pattern(16, 12, 3, true));
  // The extra pitch leaves bytes behind each row that belong to no pixel. Filled with kPoison,
  // they show whether a source writes past the row's end.
  ScriptEnvironment env({/*extra_pitch*/ 20, /*fill*/ kPoison});
  PClip clip = source.make(file.c_str(), &env);

  c.spoil(file);
  // Capture starts after construction, so the text holds just what the two frame requests print.
  CapturedStderr err(dir.file("err"));
  PVideoFrame frame = clip->GetFrame(0, &env);
  clip->GetFrame(0, &env);
  // Counted for the host each time, told once.
  EXPECT_EQ(clip->SetCacheHints(kUnreadableFramesHint, 0), c.cleared ? 2 : 0);
  const std::string told = err.Text();
  if (c.cleared) {
    // The buffer was filled with kPoison, so zeros here were written by the request and are not
    // what the buffer started with.
    EXPECT_TRUE(AllBytesZero(*frame));
    const std::string start =
        std::string(source.function) + ": frame 0: \"" + file + "\" could not be read (";
    EXPECT_EQ(told.substr(0, start.size()), start);
    // 46 is the length of the closing text with its newline, so the number and the text have to
    // change together.
    EXPECT_EQ(told.substr(told.size() - 46), "); frames whose file cannot be read are black\n")
        << told;
    // The first newline is also the last character, so the two failed requests printed a single
    // line.
    EXPECT_EQ(told.find('\n'), told.size() - 1) << told;
  } else {
    EXPECT_EQ(told, "");
    // The file is read again here, after its replacement, so the expected picture is the new one
    // at the clip's old size of 16 x 12.
    EXPECT_TRUE(SamePixels(FromFrame(*frame), EdgeExtended(ReadWithLibrary(file), 16, 12)));
    EXPECT_TRUE(PaddingIs(*frame, kPoison));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadLater,
                         ::testing::Combine(::testing::ValuesIn(kLaterCases),
                                            ::testing::ValuesIn(kSources)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) + "_" +
                                  std::get<1>(info.param).function;
                         });

}  // namespace
