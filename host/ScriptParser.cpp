/*
 * Parses by recursive descent, from statements through expressions down to primaries and argument
 * lists. Peek fills a short queue from the lexer, Take removes from its front, and Expect and Fail
 * turn an unwanted token into an error located at it. Tokens are lexed only when peeked at, so a
 * bad character is reported once the grammar looks that far. depth_ is shared by the whole
 * recursion and bounds parentheses, arguments and method chains alike.
 */
#include "host/ScriptParser.h"

#include <utility>

namespace trel::host {

using Kind = ScriptToken::Kind;

ScriptParser::ScriptParser(ScriptLexer& lexer) : lexer_(lexer) {}

Script ScriptParser::Parse(const std::string& text, const std::string& filename) {
  ScriptLexer lexer(text, filename);
  return ScriptParser(lexer).Parse();
}

// Reading stops at the end token, so looking past it gives that token again. The reference holds
// only until its token is taken.
const ScriptToken& ScriptParser::Peek(size_t ahead) {
  while (ahead_.size() <= ahead && (ahead_.empty() || ahead_.back().kind != Kind::kEndOfScript))
    ahead_.push_back(lexer_.Next());
  return ahead_.size() > ahead ? ahead_[ahead] : ahead_.back();
}

ScriptToken ScriptParser::Take() {
  // A copy, since pop_front destroys the queued token.
  ScriptToken t = Peek();
  if (t.kind != Kind::kEndOfScript) ahead_.pop_front();
  return t;
}

void ScriptParser::Fail(const std::string& expected) {
  throw ScriptError("expected " + expected + ", found " + Peek().Describe(), Peek().where);
}

ScriptToken ScriptParser::Expect(Kind kind, const char* what) {
  if (Peek().kind != kind) Fail(what);
  return Take();
}

Script ScriptParser::Parse() {
  Script script;
  // Peek supplies the file name; the position is reset because blanks or a comment may precede the
  // first token.
  script.start = Peek().where;
  script.start.line = 1;
  script.start.column = 1;
  while (Peek().kind != Kind::kEndOfScript) {
    if (Peek().kind == Kind::kEndOfLine) {
      Take();
      continue;
    }
    script.statements.push_back(ParseStatement());
    // Only checked here: the loop's branch for empty lines takes the line end.
    if (Peek().kind != Kind::kEndOfLine && Peek().kind != Kind::kEndOfScript) Fail("end of line");
  }
  return script;
}

Statement ScriptParser::ParseStatement() {
  Statement s;
  s.where = Peek().where;
  // Both tokens are needed to decide, since a name alone may also start an expression such as a.f.
  if (Peek().kind == Kind::kName && Peek(1).kind == Kind::kEquals) {
    s.target = Take().text;
    Take();
  }
  s.value = ParseExpression();
  return s;
}

ExpressionPtr ScriptParser::ParseExpression() {
  // Nesting is bounded so that no script can exhaust the stack.
  constexpr int kMaxDepth = 200;
  if (depth_ == kMaxDepth) throw ScriptError("expressions are nested too deeply", Peek().where);
  struct Nest {
    int& d;
    explicit Nest(int& depth) : d(depth) { ++d; }
    ~Nest() { --d; }
  } nest(depth_);
  ExpressionPtr e = ParsePrimary();
  // Each link of a chain a.f.g nests one call deeper, like a parenthesis.
  const int entry = depth_;
  // Destroyed before nest, also when an error is thrown, so the links' increments go first and
  // nest's own after. For a.f.g(x) at the top, a is at depth 1, the links raise it to 2 and 3, and
  // x is parsed at 4; then depth_ returns to 1 and to 0.
  struct Restore {
    int& d;
    int to;
    ~Restore() { d = to; }
  } restore{depth_, entry};
  while (Peek().kind == Kind::kDot) {
    if (depth_ == kMaxDepth) throw ScriptError("expressions are nested too deeply", Peek().where);
    ++depth_;
    Take();
    const ScriptToken name = Expect(Kind::kName, "a function name after \".\"");
    auto call = std::make_unique<Expression>();
    call->kind = Expression::Kind::kCall;
    call->where = name.where;
    call->text = name.text;
    call->method = true;
    // The chain so far becomes the receiver, so a.f.g is built as g(f(a)).
    call->arguments.push_back({"", std::move(e)});
    if (Peek().kind == Kind::kLeftParen) ParseArguments(*call);
    e = std::move(call);
  }
  return e;
}

ExpressionPtr ScriptParser::ParsePrimary() {
  auto e = std::make_unique<Expression>();
  e->where = Peek().where;
  switch (Peek().kind) {
    case Kind::kInteger:
      e->kind = Expression::Kind::kInteger;
      e->integer = Take().integer;
      return e;
    case Kind::kDecimal:
      e->kind = Expression::Kind::kDecimal;
      e->decimal = Take().decimal;
      return e;
    case Kind::kBoolean:
      e->kind = Expression::Kind::kBoolean;
      e->integer = Take().integer;
      return e;
    case Kind::kString:
      e->kind = Expression::Kind::kString;
      e->text = Take().text;
      return e;
    case Kind::kName:
      e->text = Take().text;
      e->kind = Expression::Kind::kName;
      if (Peek().kind == Kind::kLeftParen) {
        e->kind = Expression::Kind::kCall;
        ParseArguments(*e);
      }
      return e;
    case Kind::kLeftParen: {
      Take();
      // Parentheses leave no node of their own: the inner expression is returned with its own
      // location.
      ExpressionPtr inner = ParseExpression();
      Expect(Kind::kRightParen, "\")\"");
      return inner;
    }
    default: Fail("an expression");
  }
}

void ScriptParser::ParseArguments(Expression& call) {
  Expect(Kind::kLeftParen, "\"(\"");
  // Only an empty list may close here. After a comma another argument must follow, so f(a,) is an
  // error.
  if (Peek().kind == Kind::kRightParen) {
    Take();
    return;
  }
  bool named_seen = false;
  for (;;) {
    Argument a;
    if (Peek().kind == Kind::kName && Peek(1).kind == Kind::kEquals) {
      a.name = Take().text;
      Take();
      named_seen = true;
    } else if (named_seen) {
      throw ScriptError("a positional argument cannot follow a named one", Peek().where);
    }
    a.value = ParseExpression();
    call.arguments.push_back(std::move(a));
    if (Peek().kind == Kind::kComma) {
      Take();
      continue;
    }
    Expect(Kind::kRightParen, "\",\" or \")\"");
    return;
  }
}

}  // namespace trel::host
