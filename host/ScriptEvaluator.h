// Runs a parsed script against an environment's functions, keeping the
// script's variables (and so the clips they hold) until the next run or
// until it is destroyed.
#pragma once

#include <map>
#include <string>

#include "host/ScriptEnvironment.h"
#include "host/ScriptSyntax.h"

namespace trel::host {

class ScriptEvaluator {
 public:
  explicit ScriptEvaluator(ScriptEnvironment& env);
  ScriptEvaluator(const ScriptEvaluator&) = delete;
  ScriptEvaluator& operator=(const ScriptEvaluator&) = delete;

  // Runs every statement and returns the value of the last one. Every error
  // is a ScriptError located at the token or call it arose from.
  AVSValue Run(const Script& script);

  // Parses and runs a script whose result must be a clip.
  PClip Evaluate(const std::string& text, const std::string& filename);

  // Where the last statement of the last run starts: frame errors are
  // reported there, since that statement made the clip.
  const SourceLocation& result_location() const { return result_location_; }

  // A variable every later run starts with, as if assigned before its
  // first statement.
  void Preset(const std::string& name, const AVSValue& value);

  // A variable's value, or undefined.
  AVSValue Variable(const std::string& name) const;

  // Drops every variable, releasing the clips they hold.
  void Clear();

 private:
  AVSValue Eval(const Expression& e);
  AVSValue Call(const Expression& call);

  ScriptEnvironment& env_;
  std::map<std::string, AVSValue> variables_;
  std::map<std::string, AVSValue> presets_;
  SourceLocation result_location_;
  int calls_ = 0;
};

}  // namespace trel::host
