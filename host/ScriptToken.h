// One token of a script, with where it stands.
#pragma once

#include <string>

#include "host/ScriptError.h"

namespace trel::host {

struct ScriptToken {
  enum class Kind {
    kName,
    kInteger,
    kDecimal,
    kBoolean,
    kString,
    kLeftParen,
    kRightParen,
    kComma,
    kEquals,
    kDot,
    kEndOfLine,
    kEndOfScript
  };

  Kind kind = Kind::kEndOfScript;
  // The name, the string's contents without the quotes, or a number or
  // true or false as written.
  std::string text;
  int integer = 0;  // an integer, or 1 for true
  float decimal = 0;
  SourceLocation where;

  // How an error message names this token.
  std::string Describe() const;
};

}  // namespace trel::host
