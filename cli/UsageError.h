// A mistake in how the command was called: reported with the usage text and
// exit status 2, unlike errors of the script or the system (status 1).
#pragma once

#include <stdexcept>
#include <string>

namespace trel::cli {

class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace trel::cli
