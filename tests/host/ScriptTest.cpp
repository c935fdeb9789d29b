// The script language against fake functions, so that only the host is
// under test: every construct, and every error with its line and column.
#include <gtest/gtest.h>

#include <string>

#include "host/ScriptEnvironment.h"
#include "host/ScriptError.h"
#include "host/ScriptEvaluator.h"
#include "tests/support/FakeClip.h"

using namespace trel::host;

namespace {

// A clip that only says how it was made, and counts its living instances.
class TagClip : public FakeClip {
 public:
  // Counting in the constructor and destructor turns a missing or surplus release of a clip into a
  // wrong number in alive.
  explicit TagClip(std::string tag) : tag_(std::move(tag)) { ++alive; }
  ~TagClip() override { --alive; }
  PVideoFrame GetFrame(int, IScriptEnvironment*) override { return {}; }
  const std::string& tag() const { return tag_; }

  // Shared by every test in the program and never reset. A test that expects exact counts
  // therefore also relies on the tests before it having released all their clips.
  static inline int alive = 0;

 private:
  std::string tag_;
};

// The cast is unchecked, so the clip must be non-null and made by one of the fakes below. The tag
// is returned as a copy, which lets callers pass a temporary clip that dies at the end of the
// expression.
std::string TagOf(const PClip& c) { return static_cast<TagClip*>(c.get())->tag(); }

// source(name, frames): tag "name" or "name:frames".
AVSValue Source(AVSValue args, void*, IScriptEnvironment*) {
  // An omitted name gives "default", which is how rows such as "bare_call" show that the function
  // ran without arguments.
  std::string tag = args[0].AsString("default");
  // Tests for presence, not for zero: frames=0 gives "p:0", while leaving it out gives plain "p".
  if (args[1].Defined()) tag += ":" + std::to_string(args[1].AsInt(0));
  return new TagClip(tag);
}

// filter(clip, tag): tag "parent|tag", "?" when omitted. Like every
// plug-in, it holds one reference against the host's extra release of its
// clip argument.
AVSValue Filter(AVSValue args, void*, IScriptEnvironment*) {
  // Named: GCC 12 warns falsely on a count changed through a temporary.
  const PClip parent = args[0].AsClip();
  // The new clip copies the parent's tag but keeps no pointer to it, so this reference is there
  // only to balance the host's release. Without it the parent could be destroyed while a script
  // variable still holds it.
  parent->AddRef();
  return new TagClip(TagOf(parent) + "|" + args[1].AsString("?"));
}

// toggle(name, on): tag "name:on", "name:off", or "name" when omitted.
AVSValue Toggle(AVSValue args, void*, IScriptEnvironment*) {
  std::string tag = args[0].AsString("default");
  // Three outcomes, so that a row can tell an explicit false from an argument that was never
  // given.
  if (args[1].Defined()) tag += args[1].AsBool(false) ? ":on" : ":off";
  return new TagClip(tag);
}

// ThrowError leaves by an exception, so the return is not reached. The "plugin_error" row expects
// the text to come back as a ScriptError placed at the call.
AVSValue Fail(AVSValue, void*, IScriptEnvironment* env) {
  env->ThrowError("fail: broken");
  return {};
}

// Gives a value that is not a clip, for the row where a script's last statement yields a number.
AVSValue Number(AVSValue args, void*, IScriptEnvironment*) { return args[0].AsInt(0); }

// The parameter strings matter to the rows. "filter" needs a clip first, so filter("b") written
// alone works only when last can fill that place; with no last, the string is reported as a wrong
// argument 1.
void RegisterFakes(ScriptEnvironment& env) {
  env.AddFunction("source", "[name]s[frames]i", Source, nullptr);
  env.AddFunction("filter", "c[tag]s", Filter, nullptr);
  env.AddFunction("fail", "c", Fail, nullptr);
  env.AddFunction("toggle", "[name]s[on]b", Toggle, nullptr);
  env.AddFunction("number", "i", Number, nullptr);
}

// The rows keep plain pointers, so any text built at run time must outlive the table.
struct ScriptCase {
  const char* label;
  const char* text;
  // The result clip's tag, or null when `error` is expected.
  const char* tag;
  // The whole located message, "t.avs:LINE:COL: MESSAGE".
  const char* error;
};

// Holds no state: each row builds its own environment and evaluator, so variables and last cannot
// carry over from one script to the next.
class ScriptTest : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptTest, Evaluates) {
  const ScriptCase& c = GetParam();
  ScriptEnvironment env;
  RegisterFakes(env);
  // The evaluator works on env, so it is declared after it and destroyed before it.
  ScriptEvaluator evaluator(env);
  if (c.error) {
    try {
      evaluator.Evaluate(c.text, "t.avs");
      FAIL() << "no error; expected: " << c.error;
    } catch (const ScriptError& e) {
      // what() carries the location in front of the message, while message() leaves it out;
      // comparing the whole text checks line and column as well.
      EXPECT_EQ(std::string(e.what()), c.error);
      EXPECT_TRUE(e.has_location());
      EXPECT_EQ(e.location().file(), "t.avs");
    }
    return;
  }
  EXPECT_EQ(TagOf(evaluator.Evaluate(c.text, "t.avs")), c.tag);
}

// About 1e400, where a double ends near 1.8e308, so converting it overflows even before any
// narrowing to a smaller type.
const std::string kBeyondDoubleNumber = "1" + std::string(400, '0') + ".5";
const std::string kBeyondDouble = "source(\"a\", " + kBeyondDoubleNumber + ")";
// The number starts at column 13 because source("a", takes eleven characters and the space after
// it one more.
const std::string kBeyondDoubleError =
    "t.avs:1:13: number " + kBeyondDoubleNumber + " is too large";

// Must stay below the strings above, since rows store their c_str() pointers during
// initialisation. Lines and columns count from 1, and a failing call is placed at its name: in x =
// source("b").fail the dot is column 16 and the error is at 17.
const ScriptCase kCases[] = {
    // Statements, comments, literals.
    {"call", "source(\"a\")", "a", nullptr},
    {"comments_and_blank_lines", "# header\n\n  source(\"a\")  # trailing\n# end\n", "a", nullptr},
    {"hash_inside_string", "source(\"a#b\")", "a#b", nullptr},
    {"backslashes_stand_as_written", "source(\"c:\\seq\\img%04d.png\")", "c:\\seq\\img%04d.png",
     nullptr},
    {"empty_string", "source(\"\")", "", nullptr},
    {"crlf_line_ends", "x = source(\"a\")\r\nx.filter(\"b\")\r\n", "a|b", nullptr},
    {"negative_integer", "source(\"a\", -5)", "a:-5", nullptr},
    {"int32_extremes", "a = source(\"x\", -2147483648)\nsource(\"y\", 2147483647)", "y:2147483647",
     nullptr},
    {"named_arguments_any_order", "source(frames=3, name=\"q\")", "q:3", nullptr},
    {"positional_then_named", "source(\"p\", frames=0)", "p:0", nullptr},
    // true and false, decimals.
    {"true_named", "toggle(\"a\", on=true)", "a:on", nullptr},
    {"false_positional", "toggle(\"a\", false)", "a:off", nullptr},
    {"bool_in_a_variable", "b = true\ntoggle(\"a\", b)", "a:on", nullptr},
    {"decimal_for_integer", "source(\"a\", 23.976)", nullptr,
     "t.avs:1:1: source: frames takes a whole number, got 23.976"},
    {"negative_decimal_for_integer", "source(\"a\", frames=-0.5)", nullptr,
     "t.avs:1:1: source: frames takes a whole number, got -0.5"},
    {"integer_for_bool", "toggle(\"a\", 1)", nullptr,
     "t.avs:1:1: toggle: parameter \"on\" expects true or false, got an integer"},
    {"decimal_with_letters", "source(\"a\", 2.5x)", nullptr,
     "t.avs:1:13: malformed number \"2.5x...\""},
    {"decimal_too_large", "source(\"a\", 10000000000000000000000000000000000000000.5)", nullptr,
     "t.avs:1:13: number 10000000000000000000000000000000000000000.5 is too large"},
    // Past even a double's range.
    {"decimal_beyond_double", kBeyondDouble.c_str(), nullptr, kBeyondDoubleError.c_str()},
    {"assign_to_true", "true = source(\"a\")", nullptr,
     "t.avs:1:6: expected end of line, found \"=\""},
    {"true_is_not_a_function", "true(1)", nullptr, "t.avs:1:5: expected end of line, found \"(\""},
    // Calls without parentheses, method calls, chains.
    {"bare_call", "source", "default", nullptr},
    {"empty_parentheses", "source()", "default", nullptr},
    {"method_chain", "source(\"a\").filter(\"b\").filter(tag=\"c\")", "a|b|c", nullptr},
    {"method_without_parentheses", "source.filter", "default|?", nullptr},
    {"variable_method", "x = source(\"a\")\nx.filter", "a|?", nullptr},
    {"parenthesized_receiver", "(source(\"a\")).filter(\"b\")", "a|b", nullptr},
    {"variable_shadows_function", "source = source(\"v\")\nsource", "v", nullptr},
    // last: set by bare expressions, given to filters written without a clip.
    {"implicit_last", "source(\"a\")\nfilter(\"b\")\nfilter", "a|b|?", nullptr},
    {"explicit_last", "source(\"a\")\nlast.filter(\"b\")", "a|b", nullptr},
    {"assignment_leaves_last", "source(\"a\")\nx = source(\"z\")\nlast", "a", nullptr},
    {"result_is_assigned_value", "x = source(\"a\")", "a", nullptr},
    {"assign_to_last", "last = source(\"a\")\nfilter(\"b\")", "a|b", nullptr},

    // Errors from the lexer.
    {"empty_script", "", nullptr, "t.avs:1:1: the script is empty"},
    {"only_comments", "# nothing\n\n", nullptr, "t.avs:1:1: the script is empty"},
    {"unterminated_string", "source(\"abc", nullptr, "t.avs:1:8: unterminated string"},
    {"string_ends_at_line_end", "source(\"abc\n\")", nullptr, "t.avs:1:8: unterminated string"},
    {"integer_too_large", "source(\"a\")\nsource(\"a\", 2147483648)", nullptr,
     "t.avs:2:13: integer 2147483648 is out of the 32-bit range"},
    // Tokens are read as the parser needs them: the first error in the text
    // is the one reported, from the lexer or the parser.
    {"syntax_error_before_lexical_one", "source(\"a\",\n 2147483648)", nullptr,
     "t.avs:1:12: expected an expression, found end of line"},
    {"integer_too_small", "source(\"a\", -2147483649)", nullptr,
     "t.avs:1:13: integer -2147483649 is out of the 32-bit range"},
    {"integer_far_too_large", "source(\"a\", 99999999999999999999999)", nullptr,
     "t.avs:1:13: integer 99999999999999999999999 is out of the 32-bit range"},
    {"unexpected_character", "source(\"a\") @", nullptr, "t.avs:1:13: unexpected character \"@\""},
    {"lone_minus", "source(\"a\", - 5)", nullptr, "t.avs:1:13: unexpected character \"-\""},
    // A byte-order mark starts the script as if it were not there; anywhere
    // else it, and any byte outside ASCII, is shown as a byte.
    {"byte_order_mark", "\xEF\xBB\xBFsource(\"a\")\n", "a", nullptr},
    {"byte_order_mark_then_error", "\xEF\xBB\xBF@", nullptr,
     "t.avs:1:1: unexpected character \"@\""},
    {"byte_order_mark_later", "source(\"a\")\n\xEF\xBB\xBF", nullptr,
     "t.avs:2:1: unexpected character \"\\xEF\""},
    {"utf8_outside_string", "source(\"a\") \xC3\xA9", nullptr,
     "t.avs:1:13: unexpected character \"\\xC3\""},
    // Errors from the parser.
    {"missing_argument", "source(\"a\",)", nullptr,
     "t.avs:1:12: expected an expression, found \")\""},
    {"missing_comma", "source(\"a\" \"b\")", nullptr,
     "t.avs:1:12: expected \",\" or \")\", found string \"b\""},
    {"unclosed_call", "source(\"a\"\nsource", nullptr,
     "t.avs:1:11: expected \",\" or \")\", found end of line"},
    {"two_statements_on_a_line", "source(\"a\") source(\"b\")", nullptr,
     "t.avs:1:13: expected end of line, found \"source\""},
    {"dot_without_name", "source(\"a\").5", nullptr,
     "t.avs:1:13: expected a function name after \".\", found integer 5"},
    {"positional_after_named", "source(name=\"a\", 3)", nullptr,
     "t.avs:1:18: a positional argument cannot follow a named one"},
    {"missing_expression_after_equals", "x =\n", nullptr,
     "t.avs:1:4: expected an expression, found end of line"},
    // Errors from evaluation, at the offending name or call.
    {"unknown_variable", "source(\"a\")\nfilter(y)", nullptr, "t.avs:2:8: unknown variable \"y\""},
    {"last_before_any_value", "last", nullptr, "t.avs:1:1: unknown variable \"last\""},
    {"unknown_function", "x = 1\n  foo(1)", nullptr, "t.avs:2:3: unknown function \"foo\""},
    {"unknown_method", "source(\"a\").bar", nullptr, "t.avs:1:13: unknown function \"bar\""},
    {"argument_error", "source(\"a\")\n  filter(tag=1)", nullptr,
     "t.avs:2:3: filter: parameter \"tag\" expects a string, got an integer"},
    {"no_last_for_filter", "filter(\"b\")", nullptr,
     "t.avs:1:1: filter: argument 1 expects a clip, got a string"},
    {"unknown_parameter", "source(colour=1)", nullptr,
     "t.avs:1:1: source: unknown parameter \"colour\""},
    {"plugin_error", "source(\"a\")\nx = source(\"b\").fail", nullptr, "t.avs:2:17: fail: broken"},
    {"result_not_a_clip", "source(\"a\")\n number(5)", nullptr,
     "t.avs:2:2: the script's result is not a clip"},
    {"string_result", "\"a\"", nullptr, "t.avs:1:1: the script's result is not a clip"},
};

// The label, not the row's index, names each test, so inserting a row leaves the other names
// unchanged; two equal labels would clash.
INSTANTIATE_TEST_SUITE_P(Table, ScriptTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ScriptNesting, DeepNestingIsAnErrorNotACrash) {
  ScriptEnvironment env;
  RegisterFakes(env);
  ScriptEvaluator evaluator(env);
  // The parentheses balance and the script would be valid if shallower, so only its depth can be
  // the reason for refusing it.
  const std::string text =
      "source(" + std::string(100000, '(') + "\"a\"" + std::string(100000, ')') + ")";
  try {
    evaluator.Evaluate(text, "t.avs");
    FAIL();
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.message(), "expressions are nested too deeply");
    // Only the line is checked, since the column depends on where the depth limit lies.
    EXPECT_EQ(e.location().line, 1);
  }
}

// A chain of calls is bounded too, whether written as one long a.f.f...
// or as one call a line, each wrapping last: frame requests and releases
// recurse down the chain.
TEST(ScriptNesting, LongChainsAreAnErrorNotACrash) {
  ScriptEnvironment env;
  RegisterFakes(env);
  ScriptEvaluator evaluator(env);
  std::string dotted = "source(\"a\")";
  // All on one line, so the chain is a single expression and runs into the nesting limit, not the
  // limit on calls.
  for (int i = 0; i < 100000; ++i) dotted += ".filter";
  std::string lines = "source(\"a\")\n";
  for (int i = 0; i < 10000; ++i) lines += "filter\n";
  struct Case {
    // A reference avoids copying the long scripts; it is valid because both strings outlive the
    // loop.
    const std::string& text;
    const char* message;
    int line;
  };
  for (const Case& c : {Case{dotted, "expressions are nested too deeply", 1},
                        Case{lines, "the script makes more than 10000 calls", 10001}}) {
    try {
      evaluator.Evaluate(c.text, "t.avs");
      // ADD_FAILURE lets the loop go on to the next script, where FAIL would leave the test.
      ADD_FAILURE() << c.message;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.message(), c.message);
      EXPECT_EQ(e.location().line, c.line);
    }
  }
}

// A NUL would cut a name short where it reaches C strings: refused
// wherever it stands, at its own line and column.
TEST(ScriptLimits, NulAnywhereIsRefusedAtItsPlace) {
  ScriptEnvironment env;
  RegisterFakes(env);
  ScriptEvaluator evaluator(env);
  // The texts are built with an explicit length, because a string made from the literal alone
  // would end at its first NUL and the case would test nothing. In the first, 15 bytes reach just
  // past the NUL at column 14 and leave the string unterminated; the NUL must be reported, not the
  // open quote at column 8.
  const struct {
    std::string text;
    int line, column;
  } cases[] = {
      {std::string("source(\"a.png\0b\")", 15), 1, 14},
      {std::string("source(\"a\")\n# note \0\n", 21), 2, 8},
      {std::string("source(\"a\")\n\n  \0", 16), 3, 3},
      {std::string("\0", 1), 1, 1},
  };
  for (const auto& c : cases) {
    try {
      evaluator.Evaluate(c.text, "t.avs");
      ADD_FAILURE() << "no error at " << c.line << ":" << c.column;
    } catch (const ScriptError& e) {
      // The same message is expected inside a string, in a comment, after blanks and at the very
      // start, so no construct may skip over the byte.
      EXPECT_EQ(e.message(), "NUL byte in the script");
      EXPECT_EQ(e.location().line, c.line);
      EXPECT_EQ(e.location().column, c.column);
    }
  }
}

TEST(ScriptLimits, OneMiBIsTheLargestScript) {
  ScriptEnvironment env;
  RegisterFakes(env);
  ScriptEvaluator evaluator(env);
  const std::string call = "source(\"a\")\n";
  // Fills the script to the limit with a comment: the call is 12 bytes, and the 2 taken off stand
  // for the "#" and the final newline, so 12 + 1 + 1048562 + 1 = 1048576.
  std::string text = call + "#" + std::string((1 << 20) - call.size() - 2, 'x') + "\n";
  // Stops the test if the sum is off, since the checks below mean something only exactly at the
  // limit.
  ASSERT_EQ(text.size(), size_t{1} << 20);
  EXPECT_TRUE(evaluator.Evaluate(text, "t.avs"));
  // A further newline adds just a blank line, so size is the only thing that can turn the accepted
  // script into a refused one.
  text += "\n";
  try {
    evaluator.Evaluate(text, "t.avs");
    ADD_FAILURE() << "a script of 1 MiB and a byte was taken";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.message(), "the script is larger than 1 MiB");
  }
}

TEST(ScriptValues, ClipsLiveUntilClearedOrRerun) {
  ScriptEnvironment env;
  RegisterFakes(env);
  ScriptEvaluator evaluator(env);
  {
    // Makes three clips: "a" held by x, "a|?" held by y, and "b" held by last and returned. The
    // block ends the result's life early; if it lived on, "b" would survive the second run and the
    // count there would be 2.
    PClip result = evaluator.Evaluate("x = source(\"a\")\ny = x.filter\nsource(\"b\")", "t.avs");
    EXPECT_EQ(TagOf(result), "b");
    EXPECT_EQ(TagOf(evaluator.Variable("y").AsClip()), "a|?");
  }
  EXPECT_EQ(TagClip::alive, 3) << "the variables keep x, y and last";
  // The returned clip is a temporary that is gone by the next line, so the one clip counted there
  // is held by last.
  evaluator.Evaluate("source(\"c\")", "t.avs");
  EXPECT_EQ(TagClip::alive, 1) << "a new run drops the old variables";
  evaluator.Clear();
  // Zero also shows that the reference taken in Filter and the host's extra release cancel out:
  // one reference too many would keep "a" alive.
  EXPECT_EQ(TagClip::alive, 0);
}

TEST(ScriptValues, ResultLocationIsTheLastStatement) {
  ScriptEnvironment env;
  RegisterFakes(env);
  ScriptEvaluator evaluator(env);
  evaluator.Evaluate("source(\"a\")\n\n   x = filter(\"b\")  # made here\n", "s.avs");
  EXPECT_EQ(evaluator.result_location().file(), "s.avs");
  EXPECT_EQ(evaluator.result_location().line, 3);
  EXPECT_EQ(evaluator.result_location().column, 4);
}

}  // namespace
