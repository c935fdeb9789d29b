// Bringing a picture to a clip's size: stretched (the sequence's Lanczos
// resample), padded (fitted inside, centred, black bars with A = 0) or
// cropped (scaled to cover, centre kept). Sizes and offsets are the
// library's own for "-resize WxH", "-resize WxH^" and "-gravity center".
#pragma once

#include "common/ImageList.h"
#include "common/MagickApi.h"

enum class PictureFit { kStretch, kPad, kCrop };

// The picture at width x height, or nothing when the library gives nothing.
// The caller checks first that the size differs.
ImageList FitPicture(const Image* image, int width, int height, PictureFit fit,
                     ExceptionInfo* exception);
