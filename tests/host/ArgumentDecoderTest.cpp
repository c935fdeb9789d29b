// The decoder on its own: every way a call can match or miss its
// parameter string, with the exact message a user would read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ArgumentDecoder.h"
#include "host/ScriptEnvironment.h"
#include "host/ScriptError.h"
#include "plugin/Registration.h"
#include "tests/support/FakeClip.h"

using namespace trel::host;

namespace {

// Parameter strings of the plug-in's shape, fixed here so that the cases
// read the same when the plug-in adds optional parameters at the end.
const char* const kPic = "[filename]s";
// Bracketed parameters are optional and can be given by place or by name. Decoding yields one
// value for each of them in this order, so a call with only a file still gives seven values, with
// "posy" at index 6.
const char* const kSeq = "[file]s[start]i[stop]i[fps]i[textmode]i[posx]i[posy]i";
// The leading c has no brackets, so the clip is required and has no name; errors can only call it
// "argument 1".
const char* const kMog = "c[argva]s[argvb]s[argvc]s[argvd]s";
const char* const kAnim = "[filename]s[coalesce]b";

// The plug-in's own strings, for its later parameters.
const char* Registered(const std::string& function) {
  // The pointer handed back is the table's own string, so parameters added there reach the cases
  // that use it with no change here.
  for (size_t i = 0; i < kRegistrationCount; ++i)
    if (function == kRegistrations[i].name) return kRegistrations[i].params;
  // An unknown name gives a parameter string that takes no arguments rather than null, so a case
  // built on it fails on its expected message.
  return "";
}
// Filled in by a search at start-up, so it must stand above kCases: objects in one file are
// initialised in order, and the table copies this pointer.
const char* const kSeqAll = Registered("trelreadseq");
const char* const kPicAll = Registered("trelreadpic");

// The tests here only need a value of clip type and never ask it for a frame, so an empty frame
// will do.
class NullClip : public FakeClip {
 public:
  PVideoFrame GetFrame(int, IScriptEnvironment*) override { return {}; }
};

// A value written the way the table spells it: "v" undefined, "c" a clip,
// "i:N" an integer, "b:true" or "b:false", "s:TEXT" a string.
std::string Show(const AVSValue& v) {
  // A type without a case of its own is shown as "v" too, so a new type needs a case here before a
  // row can tell it from an omitted argument.
  switch (v.GetType()) {
    case 'c': return "c";
    case 'i': return "i:" + std::to_string(v.AsInt());
    case 'b': return v.AsBool(false) ? "b:true" : "b:false";
    case 's': return std::string("s:") + v.AsString();
    default: return "v";
  }
}

// One row of the table. A non-null error makes it a failure case, and expected is then not looked
// at; otherwise the decoded values must equal expected.
struct DecodeCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* label;
  const char* function;
  const char* params;
  std::vector<AVSValue> positional;
  // Holds the pairs as the call wrote them, repeats included; the "named_twice" row depends on
  // both "fps" entries reaching the decoder.
  NamedArguments named;
  // Decoded values as Show spells them, or empty when an error is expected.
  std::vector<std::string> expected;
  // The message alone, with no file, line or column in front.
  const char* error;
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, Decodes) {
  const DecodeCase& c = GetParam();
  if (c.error) {
    try {
      DecodeArguments(c.function, c.params, c.positional, c.named);
      // FAIL records the failure and returns from the test; it is no ScriptError, so the handler
      // below does not hide it.
      FAIL() << "no error; expected: " << c.error;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.message(), c.error);
      // The decoder is given no script position. The evaluator's errors do carry one, as the
      // "t.avs:1:1: source: ..." rows in ScriptTest.cpp show.
      EXPECT_FALSE(e.has_location());
    }
    return;
  }
  const std::vector<AVSValue> values = DecodeArguments(c.function, c.params, c.positional, c.named);
  // Comparing the spelled-out values checks type, order and count at once, and a failure prints
  // them readably. An omitted argument must still be there as "v": a shorter array would not
  // match.
  std::vector<std::string> shown;
  for (const AVSValue& v : values) shown.push_back(Show(v));
  EXPECT_EQ(shown, c.expected);
}

// The clip is made on the first call, which happens while kCases is being initialised, and the
// static pointer keeps it alive until the program ends. Rows can share it because Show spells
// every clip "c".
PClip Clip() {
  static PClip clip = new NullClip;
  return clip;
}

// One case a row or two, as the columns of the struct read.
// clang-format off
const DecodeCase kCases[] = {
    {"no_arguments", "trelreadpic", kPic, {}, {}, {"v"}, nullptr},
    {"positional", "trelreadpic", kPic, {"a.png"}, {}, {"s:a.png"}, nullptr},
    {"named", "trelreadpic", kPic, {}, {{"filename", "b.png"}}, {"s:b.png"}, nullptr},
    {"positional_then_named_others_omitted", "trelreadseq", kSeq, {"x%d.png", 3},
     {{"fps", 25}, {"posy", -8}}, {"s:x%d.png", "i:3", "v", "i:25", "v", "v", "i:-8"}, nullptr},
    {"named_in_any_order", "trelreadseq", kSeq, {}, {{"stop", 9}, {"file", "f"}},
     {"s:f", "v", "i:9", "v", "v", "v", "v"}, nullptr},
    {"clip_and_some_strings", "trelmog", kMog, {Clip(), "-blur"}, {{"argvc", "-flip"}},
     {"c", "s:-blur", "v", "s:-flip", "v"}, nullptr},
    {"empty_parameter_string", "nothing", "", {}, {}, {}, nullptr},
    {"wrong_type_named", "trelreadseq", kSeq, {}, {{"start", "1"}}, {},
     "trelreadseq: parameter \"start\" expects an integer, got a string"},
    {"wrong_type_positional", "trelreadseq", kSeq, {"f", "1"}, {}, {},
     "trelreadseq: parameter \"start\" expects an integer, got a string"},
    {"wrong_type_unnamed", "trelmog", kMog, {7}, {}, {},
     "trelmog: argument 1 expects a clip, got an integer"},
    {"clip_for_string", "trelreadpic", kPic, {Clip()}, {}, {},
     "trelreadpic: parameter \"filename\" expects a string, got a clip"},
    {"unknown_name", "trelmog", kMog, {Clip()}, {{"argve", "-x"}}, {},
     "trelmog: unknown parameter \"argve\""},
    {"missing_required", "trelmog", kMog, {}, {{"argva", "-blur"}}, {},
     "trelmog: missing required argument 1 (clip)"},
    {"too_many", "trelreadpic", kPic, {"a.png", "b.png"}, {}, {},
     "trelreadpic: too many arguments (at most 1)"},
    {"positional_and_named", "trelreadpic", kPic, {"a.png"}, {{"filename", "b.png"}}, {},
     "trelreadpic: parameter \"filename\" is given twice"},
    {"named_twice", "trelreadseq", kSeq, {}, {{"fps", 1}, {"fps", 2}}, {},
     "trelreadseq: parameter \"fps\" is given twice"},
    {"bool_named", "trelreadanim", kAnim, {"a.gif"}, {{"coalesce", true}}, {"s:a.gif", "b:true"},
     nullptr},
    {"bool_positional", "trelreadanim", kAnim, {"a.gif", false}, {}, {"s:a.gif", "b:false"},
     nullptr},
    {"integer_for_bool", "trelreadanim", kAnim, {}, {{"coalesce", 1}}, {},
     "trelreadanim: parameter \"coalesce\" expects true or false, got an integer"},
    {"integer_for_scan", "trelreadseq", kSeqAll, {"f"}, {{"scan", 1}}, {},
     "trelreadseq: parameter \"scan\" expects true or false, got an integer"},
    {"bool_for_missing", "trelreadseq", kSeqAll, {"f"}, {{"missing", true}}, {},
     "trelreadseq: parameter \"missing\" expects a string, got true or false"},
    {"integer_for_fit", "trelreadseq", kSeqAll, {"f"}, {{"fit", 2}}, {},
     "trelreadseq: parameter \"fit\" expects a string, got an integer"},
    {"string_for_orient", "trelreadpic", kPicAll, {"a.jpg"}, {{"orient", "true"}}, {},
     "trelreadpic: parameter \"orient\" expects true or false, got a string"},
    {"bool_for_integer", "trelreadseq", kSeq, {"f"}, {{"fps", true}}, {},
     "trelreadseq: parameter \"fps\" expects an integer, got true or false"},
    // A decimal where a whole number is wanted, shown as the script wrote it.
    {"decimal_for_integer", "trelreadseq", kSeq, {"f"}, {{"fps", 23.976f}}, {},
     "trelreadseq: fps takes a whole number, got 23.976"},
    {"decimal_for_integer_positional", "trelreadseq", kSeq, {"f", 0, 10, 29.97f}, {}, {},
     "trelreadseq: fps takes a whole number, got 29.97"},
    {"whole_decimal_for_integer", "trelreadseq", kSeq, {"f"}, {{"start", 25.0f}}, {},
     "trelreadseq: start takes a whole number, got 25"},
    {"decimal_for_string", "trelreadpic", "[filename]s", {0.5f}, {}, {},
     "trelreadpic: parameter \"filename\" expects a string, got a decimal number"},
    {"bad_type_letter", "broken", "[x]f", {}, {}, {},
     "broken: bad parameter string \"[x]f\" (unknown type letter 'f')"},
    {"unclosed_name", "broken", "[xs", {}, {}, {},
     "broken: bad parameter string \"[xs\" (unclosed \"[\")"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, DecodeTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Invoke hands the handler the decoded array and its result back; the
// handler here records what it saw.
struct Seen {
  // Stays at -1 until the handler runs; 0 would look the same as a call with an empty argument
  // array.
  int size = -1;
  std::vector<std::string> values;
};

AVSValue Record(AVSValue args, void* user_data, IScriptEnvironment*) {
  // This is the pointer given to AddFunction, so the Seen object must still exist whenever the
  // function is called.
  auto* seen = static_cast<Seen*>(user_data);
  seen->size = args.ArraySize();
  for (int i = 0; i < args.ArraySize(); ++i) seen->values.push_back(Show(args[i]));
  return 42;
}

TEST(Invoke, PassesDecodedArrayAndReturnsResult) {
  ScriptEnvironment env;
  Seen seen;
  env.AddFunction("trelreadseq", kSeq, Record, &seen);
  // One argument by place and one by name: the file lands at index 0 and "textmode" at index 4,
  // and the other five of the seven values arrive undefined.
  const AVSValue r = env.Call("trelreadseq", {"p%d.png"}, {{"textmode", 1}});
  EXPECT_EQ(r.AsInt(), 42);
  EXPECT_EQ(seen.size, 7);
  EXPECT_EQ(seen.values, (std::vector<std::string>{"s:p%d.png", "v", "v", "v", "i:1", "v", "v"}));
}

TEST(Invoke, UnknownFunctionAndArgumentErrors) {
  ScriptEnvironment env;
  Seen seen;
  env.AddFunction("trelreadpic", kPic, Record, &seen);
  try {
    env.Call("foo", {}, {});
    FAIL();
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.message(), "unknown function \"foo\"");
  }
  try {
    // Here the function is found but its argument does not fit, so the message starts with the
    // function's name, unlike the one for an unknown function.
    env.Call("trelreadpic", {1}, {});
    FAIL();
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.message(), "trelreadpic: parameter \"filename\" expects a string, got an integer");
  }
  EXPECT_EQ(seen.size, -1) << "the handler must not run when decoding fails";
}

}  // namespace
