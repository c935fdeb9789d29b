/*
 * Writes animations through the image library, reads them back as reference pictures and checks a
 * clip's frames against those. LibraryImages supplies the pictures, FrameOrder the sequence of
 * requests, and ExpectFrames compares the two.
 */
#include "tests/support/Animation.h"

#include <gtest/gtest.h>

#include "tests/support/FrameBytes.h"
#include "tests/support/LibraryCall.h"

void WriteAnimation(const std::string& path, int width, int height,
                    const std::vector<AnimFrame>& frames, bool interlace) {
  LibraryCall lib;
  for (const AnimFrame& f : frames) {
    Image* image =
        ConstituteImage(static_cast<size_t>(f.picture.width), static_cast<size_t>(f.picture.height),
                        "BGRA", CharPixel, f.picture.bgra.data(), lib.exception);
    ASSERT_NE(image, nullptr);
    if (!f.alpha) SetImageAlphaChannel(image, DeactivateAlphaChannel);
    // The page size is the whole canvas, while the picture may be a smaller patch placed at x, y.
    image->page.width = static_cast<size_t>(width);
    image->page.height = static_cast<size_t>(height);
    image->page.x = f.x;
    image->page.y = f.y;
    image->dispose = f.dispose;
    image->delay = 10;
    if (interlace) image->interlace = LineInterlace;
    AppendImageToList(&lib.images.ref(), image);
  }
  if (interlace) lib.info->interlace = LineInterlace;
  lib.info->adjoin = MagickTrue;
  ASSERT_TRUE(WriteImages(lib.info, lib.images.get(), path.c_str(), lib.exception));
}

std::vector<Picture> LibraryImages(const std::string& path, bool coalesce) {
  LibraryCall lib;
  Image* list = lib.Read(path);
  // Coalescing turns patches into full canvases; without it the stored images are exported as they
  // are.
  const ImageList composed(coalesce ? CoalesceImages(list, lib.exception) : nullptr);
  std::vector<Picture> out;
  for (const Image* i = coalesce ? composed.get() : list; i; i = GetNextImageInList(i))
    out.push_back(lib.Export(i));
  return out;
}

std::vector<int> FrameOrder(int count) {
  std::vector<int> order;
  for (int n = 0; n < count; ++n) order.push_back(n);
  order.push_back(count - 1);
  for (int n = count - 1; n >= 0; --n) order.push_back(n);
  // Mixes jumps with both edges of the negative range. For a count of 4, -4 is the first frame,
  // while -5, 4 and 5 lie outside.
  for (int n : {2, 0, count - 1, 1, -1, -count, count, -count - 1, 3, 5}) order.push_back(n);
  return order;
}

void ExpectFrames(IClip& clip, IScriptEnvironment* env, const std::vector<Picture>& images,
                  const std::vector<int>& order, uint8_t fill) {
  const VideoInfo& vi = clip.GetVideoInfo();
  const int count = static_cast<int>(images.size());
  for (int n : order) {
    PVideoFrame frame = clip.GetFrame(n, env);
    // Negative numbers count from the end: with 4 images, -1 is image 3 and -4 is image 0.
    // Anything further out must be black, and its padding is not checked.
    if (n < -count || n >= count) {
      EXPECT_TRUE(AllBytesZero(*frame)) << "frame " << n;
      continue;
    }
    const Picture& image = images[static_cast<size_t>(n < 0 ? count + n : n)];
    EXPECT_TRUE(SamePixels(FromFrame(*frame), EdgeExtended(image, vi.width, vi.height)))
        << "frame " << n;
    EXPECT_TRUE(PaddingIs(*frame, fill)) << "frame " << n;
  }
}
