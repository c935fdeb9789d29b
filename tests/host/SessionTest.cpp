// The plug-in as the command sees it: loaded from its file, its functions
// called from scripts, its frames fetched through the session.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/PluginLoader.h"
#include "host/ScriptError.h"
#include "host/Session.h"
#include "tests/support/FakeClip.h"
#include "tests/support/FrameBytes.h"
#include "tests/support/Picture.h"
#include "tests/support/TempDir.h"

using namespace trel::host;

namespace {

// TREL_BUILD_DIR must be a string literal, because the compiler joins it to the file name next to
// it.
const std::string kPlugin = TREL_BUILD_DIR "/libtrel.so";

// Returns the message of a ScriptError, or "(no error)" when f finishes, so that a call which
// wrongly succeeds shows up as a plain text mismatch. An exception of another type passes through
// and fails the test by itself.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ScriptError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Session, LoadingRegistersTheFourFunctionsInOrder) {
  Session s(kPlugin);
  EXPECT_EQ(s.description(), "imagemagick plug-in");
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& f : s.env().functions()) {
    got.emplace_back(f.name, f.params);
    EXPECT_EQ(f.user_data, nullptr);
  }
  // Written out: scripts depend on these names and parameter strings.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"trelreadpic", "[filename]s[pixel_type]s[orient]b"},
      {"trelreadanim", "[filename]s[coalesce]b[pixel_type]s[orient]b"},
      {"trelreadseq",
       "[file]s[start]i[stop]i[fps]i[textmode]i[posx]i[posy]i[pixel_type]s[scan]b[missing]s[orient]"
       "b"
       "[fit]s"},
      {"trelmog", "c[argva]s[argvb]s[argvc]s[argvd]s"},
  };
  // Comparing whole vectors checks names, parameter strings, order and number together, so a fifth
  // function fails here too.
  EXPECT_EQ(got, want);
}

TEST(Session, EveryFunctionIsDeclaredNiceForTheHostsThreads) {
  Session s(kPlugin);
  for (const char* name : {"trelreadpic", "trelreadanim", "trelreadseq", "trelmog"})
    EXPECT_EQ(s.env().MtMode(name), MT_NICE_FILTER) << name;
  // A script's own setting wins over the plug-in's, as in the real host.
  s.Evaluate("SetFilterMTMode(\"trelmog\", 2, force=true)\ntrelreadpic()", "m.avs");
  EXPECT_EQ(s.env().MtMode("trelmog"), MT_MULTI_INSTANCE);
  // Mode 0 is just below the accepted range of 1 to 3. The error carries 1:1 because the call
  // starts at the first column of the first line.
  EXPECT_EQ(ErrorOf([&] { s.Evaluate("SetFilterMTMode(\"trelmog\", 0)", "m.avs"); }),
            "m.avs:1:1: SetFilterMTMode: mode must be 1 (nice), 2 (multi-instance) or 3 "
            "(serialized), got 0");
}

TEST(Session, UnloadablePluginsAreClearErrors) {
  TempDir dir;
  const std::string missing = dir.file("absent.so");
  // The path is expected twice: once quoted in the host's own words, and once at the head of the
  // dynamic loader's message, which is passed on whole.
  EXPECT_EQ(ErrorOf([&] { Session s(missing); }),
            "cannot load plug-in \"" + missing + "\": " + missing +
                ": cannot open shared object file: No such file or directory");

  const std::string no_entry = TREL_NO_ENTRY_PLUGIN;
  const std::string e = ErrorOf([&] { Session s(no_entry); });
  // rfind from position 0 can match only at the start, so this is a prefix test. The loader's text
  // after it is merely searched for the missing symbol.
  EXPECT_EQ(e.rfind("plug-in \"" + no_entry + "\" has no entry AvisynthPluginInit2: ", 0), 0u) << e;
  EXPECT_NE(e.find("undefined symbol: AvisynthPluginInit2"), std::string::npos) << e;
}

TEST(Session, MalformedRegistrationIsAnErrorAtLoad) {
  const std::string bad = TREL_BAD_PARAMS_PLUGIN;
  // "[n]i" is well formed and the bracket before "oops" is never closed. The error must come out
  // of the Session constructor, before any script runs.
  EXPECT_EQ(ErrorOf([&] { Session s(bad); }),
            "plug-in \"" + bad + "\": broken: bad parameter string \"[n]i[oops\" (unclosed \"[\")");
}

TEST(Session, DefaultPluginPathIsBesideTheProgram) {
  // This test program is built in tests/host of the build folder.
  const std::string dir = std::filesystem::canonical(TREL_BUILD_DIR "/tests/host").string();
  // The expected folder went through canonical, so symbolic links in the build path are already
  // resolved on that side. Only the path is compared; no plug-in is loaded.
  EXPECT_EQ(DefaultPluginPath(), dir + "/libtrel.so");
}

TEST(Session, ScriptThroughThePluginGivesTheLibrarysPixels) {
  TempDir dir;
  const Picture p = Pattern(13, 7, 3);
  const std::string name = dir.file("p.png");
  WritePicture(name, p, false);

  // With extra bytes after each row, code that takes rows as tightly packed reads or writes
  // shifted pixels and fails the comparison.
  Session s(kPlugin, {/*extra_pitch*/ 20, /*fill*/ 0xCD});
  const PClip clip = s.Evaluate("x = \"" + name + "\"\ntrelreadpic(x)\n", "p.avs");
  // Evaluate hands back the very clip that the session keeps, and s.GetFrame below fetches from
  // that one.
  EXPECT_EQ(clip.get(), s.clip().get());
  EXPECT_EQ(clip->GetVideoInfo().width, 13);
  EXPECT_EQ(clip->GetVideoInfo().height, 7);
  const PVideoFrame f = s.GetFrame(0);
  EXPECT_TRUE(SamePixels(FromFrame(*f), ReadWithLibrary(name)));
}

TEST(Session, ImplicitLastFeedsTheFilter) {
  TempDir dir;
  const Picture p = Pattern(9, 5, 8);
  const std::string name = dir.file("p.png");
  WritePicture(name, p, false);

  Session s(kPlugin);
  // trelmog gets no clip here. Its first parameter is an unnamed clip, which is filled with the
  // result of the line before.
  s.Evaluate("trelreadpic(\"" + name + "\")\ntrelmog(\"-flip\")", "m.avs");
  const Picture got = FromFrame(*s.GetFrame(0));
  const Picture src = ReadWithLibrary(name);
  Picture flipped = src;
  // Row y takes source row height - 1 - y, so with 5 rows, row 0 comes from row 4. All four
  // channels move together.
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x)
      for (int k = 0; k < 4; ++k) flipped.at(x, y)[k] = src.at(x, src.height - 1 - y)[k];
  EXPECT_TRUE(SamePixels(got, flipped));
}

TEST(Session, PluginErrorsCarryTheCallsLocation) {
  Session s(kPlugin);
  EXPECT_EQ(ErrorOf([&] { s.Evaluate("# open\n  trelreadpic(\"/nonexistent/x.png\")", "e.avs"); }),
            "e.avs:2:3: Couldn't open picture!! \"/nonexistent/x.png\": unable to open image (" +
                std::string(std::strerror(ENOENT)) + ")");
  // The location is that of the failing call, not of the statement: "trelreadpic()" takes 13
  // columns and the dot the 14th, so trelmog starts at 15.
  EXPECT_EQ(ErrorOf([&] { s.Evaluate("trelreadpic().trelmog(argve=\"-x\")", "e.avs"); }),
            "e.avs:1:15: trelmog: unknown parameter \"argve\"");
}

// A clip whose frames always fail the way a plug-in's would.
class FailingClip : public FakeClip {
 public:
  PVideoFrame GetFrame(int, IScriptEnvironment* env) override {
    env->ThrowError("failing: frame went bad");
    return {};
  }
};

AVSValue MakeFailing(AVSValue, void*, IScriptEnvironment*) { return new FailingClip; }

TEST(Session, FrameErrorsPointAtTheLastStatement) {
  Session s(kPlugin);
  s.env().AddFunction("failing", "", MakeFailing, nullptr);
  // Before any script has run there is neither a clip nor a statement to point at, so the message
  // has no location.
  EXPECT_EQ(ErrorOf([&] { s.GetFrame(0); }), "no script has been evaluated");
  s.Evaluate("x = 1\n\n   failing\n", "f.avs");
  EXPECT_EQ(ErrorOf([&] { s.GetFrame(0); }), "f.avs:3:4: failing: frame went bad");
}

// A source whose instances are counted, so that a test sees every one go.
class CountedClip : public FakeClip {
 public:
  // The counter belongs to the test and must outlive every instance, since the destructor writes
  // through this pointer.
  explicit CountedClip(int* alive) : FakeClip(Bgr32Info(8, 4, 25, 300)), alive_(alive) {
    ++*alive_;
  }
  ~CountedClip() override { --*alive_; }
  PVideoFrame GetFrame(int, IScriptEnvironment* env) override {
    PVideoFrame f = env->NewVideoFrame(vi_);
    for (int k = 0; k < f->GetHeight(); ++k)
      std::memset(f->GetWritePtr() + k * f->GetPitch(), 0x40, f->GetRowSize());
    return f;
  }

 private:
  int* alive_;
};

// The host's frame-time script filters: each frame runs a script that
// calls the function anew, with current_frame set to the frame meanwhile.
class FrameScriptClip : public FakeClip {
 public:
  explicit FrameScriptClip(PClip child) : FakeClip(child->GetVideoInfo()), child_(child) {}
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
    // An unset variable is saved as an undefined value. Putting that back after the frame leaves
    // the variable undefined again, which the test checks after its loop.
    const AVSValue before = env->GetVarDef("current_frame", AVSValue());
    env->SetVar("current_frame", n);
    const AVSValue args[2] = {child_, "-negate"};
    // A new filter is made for every frame and dropped on return. Any reference to child_ that it
    // leaves behind keeps the source alive and shows in the count.
    const PClip made = env->Invoke("trelmog", AVSValue(args, 2)).AsClip();
    PVideoFrame f = made->GetFrame(n, env);
    env->SetVar("current_frame", before);
    return f;
  }

 private:
  PClip child_;
};

TEST(Session, CallsWhileFramesAreMadeLeaveNoClipAlive) {
  // Declared before the session, so it is destroyed after it and clips released by the session's
  // own end can still count down.
  int alive = 0;
  Session s(kPlugin);
  {
    PClip source = new CountedClip(&alive);
    FrameScriptClip frames(source);
    for (int n = 0; n < 300; ++n) {
      const PVideoFrame f = frames.GetFrame(n, &s.env());
      ASSERT_EQ(f->GetReadPtr()[0], 0xFF - 0x40) << "frame " << n;
    }
    EXPECT_FALSE(s.env().GetVarDef("current_frame", AVSValue()).Defined());
  }
  // The block has released the source and the frame clip, but the session still lives, so a clip
  // held by its environment would be counted here.
  EXPECT_EQ(alive, 0) << "clips left alive by calls made while frames were made";

  // Calls at script time: each filter keeps its input alive under the
  // host's extra release, and lets it go with itself.
  {
    PClip source = new CountedClip(&alive);
    std::vector<PClip> filters;
    for (int i = 0; i < 300; ++i)
      filters.push_back(s.env().Call("trelmog", {source, "-negate"}, {}).AsClip());
    source = PClip();
    // The count is of instances, not references: 300 filters share one source. With the local
    // pointer cleared they alone hold it, so 0 here would mean it was released too often.
    EXPECT_EQ(alive, 1);
    // Asks for a frame after the local pointer is gone, to prove the input is still usable: 0x40
    // negated is 0xBF.
    EXPECT_EQ(filters.back()->GetFrame(0, &s.env())->GetReadPtr()[0], 0xFF - 0x40);
  }
  EXPECT_EQ(alive, 0) << "clips left alive by calls made at script time";
}

}  // namespace
