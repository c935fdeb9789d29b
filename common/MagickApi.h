// The image library's C interface, included in one place so that every
// translation unit sees the same configuration.
#pragma once

#include <magick/MagickCore.h>
