#include "bridge/PictureFit.h"

#include <string>

namespace {

ImageList Resized(const Image* image, size_t width, size_t height, ExceptionInfo* exception) {
  return ImageList(ResizeImage(image, width, height, LanczosFilter, 1.0, exception));
}

}  // namespace

ImageList FitPicture(const Image* image, int width, int height, PictureFit fit,
                     ExceptionInfo* exception) {
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  if (fit == PictureFit::kStretch) return Resized(image, w, h, exception);

  // The scaled size as the library's geometry works it out, so that the
  // result is what its own -resize gives.
  const std::string geometry =
      std::to_string(width) + "x" + std::to_string(height) + (fit == PictureFit::kCrop ? "^" : "");
  ssize_t x = 0, y = 0;
  size_t scaled_w = image->columns, scaled_h = image->rows;
  ParseMetaGeometry(geometry.c_str(), &x, &y, &scaled_w, &scaled_h);
  ImageList scaled = Resized(image, scaled_w, scaled_h, exception);
  if (!scaled || (scaled_w == w && scaled_h == h)) return scaled;

  RectangleInfo region{w, h, 0, 0};
  GravityAdjustGeometry(scaled_w, scaled_h, CenterGravity, &region);
  if (fit == PictureFit::kCrop) return ImageList(CropImage(scaled.get(), &region, exception));
  // Bars as a missing frame: black and transparent.
  Image* picture = scaled.get();
  picture->background_color.red = 0;
  picture->background_color.green = 0;
  picture->background_color.blue = 0;
  picture->background_color.opacity = QuantumRange;
  return ImageList(ExtentImage(picture, &region, exception));
}
