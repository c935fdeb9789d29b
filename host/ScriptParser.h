// Builds the statements of a script from its tokens. Grammar, one
// statement a line:
//   statement  := name "=" expression | expression
//   expression := primary { "." name [ "(" arguments ")" ] }
//   primary    := integer | decimal | "true" | "false" | string
//               | name [ "(" arguments ")" ] | "(" expression ")"
//   arguments  := [ argument { "," argument } ], named ones after positional ones
//   argument   := name "=" expression | expression
#pragma once

#include <string>
#include <vector>

#include "host/ScriptSyntax.h"
#include "host/ScriptToken.h"

class ScriptParser {
 public:
  explicit ScriptParser(std::vector<ScriptToken> tokens);

  // Syntax errors raise a ScriptError at the offending token.
  Script Parse();

  // Lexes and parses in one go.
  static Script Parse(const std::string& text, const std::string& filename);

 private:
  const ScriptToken& Peek(size_t ahead = 0) const;
  ScriptToken Take();
  ScriptToken Expect(ScriptToken::Kind kind, const char* what);
  [[noreturn]] void Fail(const std::string& expected) const;

  Statement ParseStatement();
  ExpressionPtr ParseExpression();
  ExpressionPtr ParsePrimary();
  void ParseArguments(Expression& call);

  std::vector<ScriptToken> tokens_;
  size_t pos_ = 0;
  int depth_ = 0;
};
