// One token of a script, with where it stands.
#pragma once

#include <string>

#include "host/ScriptError.h"

struct ScriptToken {
  enum class Kind { kName, kInteger, kString, kLeftParen, kRightParen, kComma, kEquals, kDot,
                    kEndOfLine, kEndOfScript };

  Kind kind = Kind::kEndOfScript;
  // The name, or the string's contents without the quotes.
  std::string text;
  int integer = 0;
  SourceLocation where;

  // How an error message names this token.
  std::string Describe() const;
};
