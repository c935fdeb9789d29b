// A mistake in how the command was called: reported in one line, with where
// to find the options, and exit status 2, unlike errors of the script or the
// system (status 1).
#pragma once

#include <stdexcept>
#include <string>

namespace trel::cli {

class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message, const std::string& command = "")
      : std::runtime_error(message), command_(command) {}

  // The subcommand whose help to point at; empty for the overview.
  const std::string& command() const { return command_; }

 private:
  std::string command_;
};

}  // namespace trel::cli
