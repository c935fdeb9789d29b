// Splits a script into tokens. Line ends are tokens, since a statement is
// one line; comments and other white space are dropped.
#pragma once

#include <memory>
#include <string>

#include "host/ScriptToken.h"

namespace trel::host {

class ScriptLexer {
 public:
  // The largest script taken, far more than any script of this language
  // needs; what the parser builds grows with the text, so this bounds it.
  static constexpr size_t kMaxBytes = size_t{1} << 20;

  // A longer text, or one holding a NUL byte anywhere (a name that reaches
  // the library would end at it), raises a located ScriptError.
  ScriptLexer(const std::string& text, const std::string& filename);

  // The next token, one at a time; kEndOfScript again and again at the end.
  // Bad characters, unterminated strings, integers outside 32 bits and
  // decimals past the float range raise a located ScriptError. true and
  // false are literals, not names.
  ScriptToken Next();

  // Whether text is spelt as a name: a letter or _, then letters, digits, _.
  static bool IsName(const std::string& text);

 private:
  SourceLocation Here() const;
  ScriptToken Number(SourceLocation where);
  ScriptToken String(SourceLocation where);
  void Advance();

  std::string text_;
  std::shared_ptr<const std::string> filename_;
  size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
};

}  // namespace trel::host
