// The parsed form of a script: statements of expressions, each remembering
// where it was written so that evaluation errors can point at it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/ScriptError.h"

namespace trel::host {

struct Expression;
using ExpressionPtr = std::unique_ptr<Expression>;

struct Argument {
  // Empty for a positional argument.
  std::string name;
  ExpressionPtr value;
};

struct Expression {
  enum class Kind {
    kInteger,
    kDecimal,
    kBoolean,
    kString,
    // A bare name: a variable, or else a call without arguments.
    kName,
    // f(...) or x.f(...) or x.f
    kCall,
  };

  Kind kind = Kind::kInteger;
  // The literal, the name, or the called function's name.
  SourceLocation where;
  int integer = 0;  // an integer, or 1 for true
  float decimal = 0;
  std::string text;
  std::vector<Argument> arguments;
  // Written as x.f: the receiver x is arguments[0].
  bool method = false;
};

struct Statement {
  // The assigned variable; empty for a bare expression, which sets last.
  std::string target;
  ExpressionPtr value;
  SourceLocation where;
};

struct Script {
  std::vector<Statement> statements;
  // Where an error about the whole script points.
  SourceLocation start;
};

}  // namespace trel::host
