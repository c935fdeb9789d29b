/*
 * Builds what() as file:line:column: message once a place is known, and keeps the bare message
 * beside it, so that At can place an error later without prefixing a text that already has one.
 */
#include "host/ScriptError.h"

#include <utility>

namespace trel::host {

SourceLocation::SourceLocation(std::shared_ptr<const std::string> file, int line, int column)
    : line(line), column(column), file_(std::move(file)) {}

const std::string& SourceLocation::file() const {
  // A location made without a file has no shared name, and the reference returned must outlive
  // this call.
  static const std::string none;
  return file_ ? *file_ : none;
}

namespace {

std::string Located(const std::string& message, const SourceLocation& where) {
  return where.file() + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) +
         ": " + message;
}

}  // namespace

ScriptError::ScriptError(const std::string& message)
    : std::runtime_error(message), message_(message) {}

ScriptError::ScriptError(const std::string& message, SourceLocation where)
    : std::runtime_error(Located(message, where)), message_(message), where_(std::move(where)) {}

ScriptError ScriptError::At(const SourceLocation& where) const {
  return has_location() ? *this : ScriptError(message_, where);
}

}  // namespace trel::host
