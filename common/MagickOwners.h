// Owners for the image library's records, shared by the plug-in, the
// command, the tests and the bench. Images are owned by ImageList.
#pragma once

#include <memory>

#include "common/MagickApi.h"

struct ExceptionDeleter {
  void operator()(ExceptionInfo* e) const { DestroyExceptionInfo(e); }
};
// A record the library allocated itself (AcquireExceptionInfo): destroying
// one that lives elsewhere would leave its lock and message list behind.
using ExceptionRecord = std::unique_ptr<ExceptionInfo, ExceptionDeleter>;

struct SettingsDeleter {
  void operator()(ImageInfo* info) const { DestroyImageInfo(info); }
};
using Settings = std::unique_ptr<ImageInfo, SettingsDeleter>;
