// Splits a script into tokens. Line ends are tokens, since a statement is
// one line; comments and other white space are dropped.
#pragma once

#include <string>
#include <vector>

#include "host/ScriptToken.h"

class ScriptLexer {
 public:
  ScriptLexer(const std::string& text, const std::string& filename);

  // Every token, ending with one kEndOfScript. Bad characters, unterminated
  // strings, integers outside 32 bits and decimals past the float range
  // raise a located ScriptError. true and false are literals, not names.
  std::vector<ScriptToken> Tokens();

 private:
  SourceLocation Here() const;
  ScriptToken Next();
  ScriptToken Number(SourceLocation where);
  ScriptToken String(SourceLocation where);
  void Advance();

  std::string text_;
  std::string filename_;
  size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
};
