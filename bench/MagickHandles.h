// The bench's programs own the image library's objects with the owners the
// plug-in uses; this adds what only they need.
#pragma once

#include <cstdio>
#include <string>

#include "common/ImageList.h"
#include "common/MagickLibrary.h"
#include "common/MagickOwners.h"

// The file (or "format:name") the next read or write of `info` uses.
inline void SetName(ImageInfo* info, const std::string& name) {
  std::snprintf(info->filename, MaxTextExtent, "%s", name.c_str());
}
