// Builds the statements of a script from its tokens, taken from the lexer as
// the grammar asks for them: no more than two are held at a time, so what
// parsing takes grows with the parsed statements alone. Grammar, one
// statement a line:
//   statement  := name "=" expression | expression
//   expression := primary { "." name [ "(" arguments ")" ] }
//   primary    := integer | decimal | "true" | "false" | string
//               | name [ "(" arguments ")" ] | "(" expression ")"
//   arguments  := [ argument { "," argument } ], named ones after positional ones
//   argument   := name "=" expression | expression
#pragma once

#include <deque>
#include <string>

#include "host/ScriptLexer.h"
#include "host/ScriptSyntax.h"
#include "host/ScriptToken.h"

namespace trel::host {

class ScriptParser {
 public:
  explicit ScriptParser(ScriptLexer& lexer);

  // Syntax errors raise a ScriptError at the offending token.
  Script Parse();

  // Lexes and parses in one go.
  static Script Parse(const std::string& text, const std::string& filename);

 private:
  const ScriptToken& Peek(size_t ahead = 0);
  ScriptToken Take();
  ScriptToken Expect(ScriptToken::Kind kind, const char* what);
  [[noreturn]] void Fail(const std::string& expected);

  Statement ParseStatement();
  ExpressionPtr ParseExpression();
  ExpressionPtr ParsePrimary();
  void ParseArguments(Expression& call);

  ScriptLexer& lexer_;
  // The tokens read ahead and not yet taken; the last one read stays once
  // it is the end of the script.
  std::deque<ScriptToken> ahead_;
  int depth_ = 0;
};

}  // namespace trel::host
