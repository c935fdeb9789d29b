/*
 * Walks the parsed statements in order, evaluates each expression tree depth first and stores the
 * result under the statement's target or under last. A bare name is looked up among the variables,
 * then among the environment's functions; a call evaluates its arguments from left to right before
 * the environment decodes them. Variables and the call count start afresh with each run, while the
 * location of the latest statement stays behind for errors that arise when frames are made.
 */
#include "host/ScriptEvaluator.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "host/ArgumentDecoder.h"
#include "host/RunningCall.h"
#include "host/ScriptParser.h"

namespace trel::host {

ScriptEvaluator::ScriptEvaluator(ScriptEnvironment& env) : env_(env) {}

void ScriptEvaluator::Clear() {
  variables_.clear();
  presets_.clear();
}

void ScriptEvaluator::Preset(const std::string& name, const AVSValue& value) {
  presets_[name] = value;
}

AVSValue ScriptEvaluator::Variable(const std::string& name) const {
  auto it = variables_.find(name);
  return it == variables_.end() ? AVSValue() : it->second;
}

PClip ScriptEvaluator::Evaluate(const std::string& text, const std::string& filename) {
  const Script script = ScriptParser::Parse(text, filename);
  const AVSValue result = Run(script);
  if (!result.IsClip()) throw ScriptError("the script's result is not a clip", result_location_);
  return result.AsClip();
}

AVSValue ScriptEvaluator::Run(const Script& script) {
  // Replacing the whole map also drops what the previous run left, so no old variable is visible
  // to this script.
  variables_ = presets_;
  calls_ = 0;
  result_location_ = script.start;
  if (script.statements.empty()) throw ScriptError("the script is empty", script.start);
  AVSValue value;
  for (const Statement& s : script.statements) {
    // Set before evaluating, so that it names the failing statement if Eval throws.
    result_location_ = s.where;
    value = Eval(*s.value);
    // An assignment leaves last alone: after a = f() a bare call still sees the older last.
    variables_[s.target.empty() ? "last" : s.target] = value;
  }
  return value;
}

AVSValue ScriptEvaluator::Eval(const Expression& e) {
  switch (e.kind) {
    case Expression::Kind::kInteger: return e.integer;
    case Expression::Kind::kDecimal: return e.decimal;
    case Expression::Kind::kBoolean: return e.integer != 0;
    case Expression::Kind::kString: return env_.SaveString(e.text);
    case Expression::Kind::kName: {
      auto it = variables_.find(e.text);
      if (it != variables_.end()) return it->second;
      if (env_.Find(e.text)) return Call(e);
      throw ScriptError("unknown variable \"" + e.text + "\"", e.where);
    }
    case Expression::Kind::kCall: return Call(e);
  }
  return {};
}

AVSValue ScriptEvaluator::Call(const Expression& call) {
  const ScriptEnvironment::Function* f = env_.Find(call.text);
  if (!f) throw ScriptError("unknown function \"" + call.text + "\"", call.where);
  // Each call may wrap the clips before it, and frame requests and releases
  // recurse down such a chain: bounded, so no script can exhaust the stack.
  constexpr int kMaxCalls = 10000;
  // This counts calls over the whole run, not their depth: the 10000th still runs, and the next
  // throws before its arguments are evaluated.
  if (++calls_ > kMaxCalls)
    throw ScriptError("the script makes more than " + std::to_string(kMaxCalls) + " calls",
                      call.where);

  std::vector<AVSValue> positional;
  NamedArguments named;
  for (const Argument& a : call.arguments) {
    AVSValue v = Eval(*a.value);
    if (a.name.empty())
      positional.push_back(std::move(v));
    else
      named.emplace_back(a.name, std::move(v));
  }

  try {
    // A filter written without its clip takes last, so that one statement
    // a line reads as a chain: trelreadpic("a.png") then trelmog("-flip").
    if (!call.method && f->TakesClipFirst() &&
        (positional.empty() || !positional.front().IsClip())) {
      // With a clip in last, f("a") is called as f(last, "a"); without one the arguments go on as
      // written.
      const AVSValue last = Variable("last");
      if (last.IsClip()) positional.insert(positional.begin(), last);
    }
    const RunningCall running(call.where);
    return env_.Call(*f, positional, named);
  } catch (const ScriptError& e) {
    // ScriptError is a std::exception too, so this handler must come first: the one below would
    // add the function's name and lose the inner location.
    throw e.At(call.where);
  } catch (const std::exception& e) {
    throw ScriptError(call.text + ": " + e.what(), call.where);
  }
}

}  // namespace trel::host
