// The host's one error type: a user-facing message, and where in a script
// it arose once that is known.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace trel::host {

struct SourceLocation {
  SourceLocation() = default;
  SourceLocation(std::shared_ptr<const std::string> file, int line, int column);

  // Every location of one script shares its name, so that a long path is
  // not copied into each token and node.
  const std::string& file() const;
  int line = 0;
  int column = 0;

 private:
  std::shared_ptr<const std::string> file_;
};

class ScriptError : public std::runtime_error {
 public:
  explicit ScriptError(const std::string& message);
  ScriptError(const std::string& message, SourceLocation where);

  // The message alone, exactly as raised.
  const std::string& message() const { return message_; }
  bool has_location() const { return where_.line > 0; }
  const SourceLocation& location() const { return where_; }
  // The same error placed at a script location, unless it has one already.
  ScriptError At(const SourceLocation& where) const;

 private:
  std::string message_;
  SourceLocation where_;
};

}  // namespace trel::host
