/*
 * Words a token for the "found" part of a syntax error, quoting names, strings and punctuation.
 */
#include "host/ScriptToken.h"

namespace trel::host {

std::string ScriptToken::Describe() const {
  switch (kind) {
    case Kind::kName: return "\"" + text + "\"";
    case Kind::kInteger: return "integer " + std::to_string(integer);
    // The text as written, because to_string would print six decimals: 0.5 would read 0.500000.
    case Kind::kDecimal: return "number " + text;
    case Kind::kBoolean: return text;
    case Kind::kString: return "string \"" + text + "\"";
    case Kind::kLeftParen: return "\"(\"";
    case Kind::kRightParen: return "\")\"";
    case Kind::kComma: return "\",\"";
    case Kind::kEquals: return "\"=\"";
    case Kind::kDot: return "\".\"";
    case Kind::kEndOfLine: return "end of line";
    case Kind::kEndOfScript: return "end of script";
  }
  return "?";
}

}  // namespace trel::host
