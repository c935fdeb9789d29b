// Picture names the library must not be handed, decided without opening
// anything: a FIFO would block the read forever and a device may never end.
#pragma once

#include <optional>
#include <string>

#include "common/LibraryReason.h"

// Why the library must not read `name` ("not a regular file (a FIFO)"), or
// nothing when it may. Refused are
// standard input ("-") and open descriptors ("fd:N"), and existing paths
// that are not regular files (directories, FIFOs, devices, sockets). The
// name is looked at as the library reads it: whole, after a format prefix
// such as "gif:", and without a trailing image selection such as "[2]".
std::optional<LibraryReason> UnreadableName(const std::string& name);
