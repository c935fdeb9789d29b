// A multi-image file of a format the library can read only from the start
// (MIFF, the PNM family): where each image's bytes begin is found once,
// while the file is read whole, and image k is then handed to the library
// alone, so that image k costs one decode and not k + 1. The slices are
// kept while the file stays the same; only plain names of regular files
// take this road.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/FileIdentity.h"
#include "common/ImageList.h"
#include "common/MagickScope.h"

class SlicedFile {
 public:
  // Notes where the images of the next reads in the scope begin, while it
  // lives: the library reports its place in the file after each image.
  class Watch {
   public:
    explicit Watch(MagickScope& scope);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    const std::vector<uint64_t>& starts() const { return starts_; }

   private:
    static MagickBooleanType Progress(const char* tag, MagickOffsetType offset,
                                      MagickSizeType extent, void* watch);
    MagickScope& scope_;
    std::vector<uint64_t> starts_{0};
  };

  // The slices of `name`, whose whole read gave `whole` with the images
  // beginning at `starts` (as a Watch saw them); null when its format is not
  // one of those or the places do not begin images.
  static std::unique_ptr<SlicedFile> Make(const char* name, const ImageList& whole,
                                          std::vector<uint64_t> starts);

  // Image k alone (0 <= k < count), empty when the library cannot read it.
  // Nothing when the file has changed, or when a slice has given another
  // image than the whole read did: read it the usual way.
  std::optional<ImageList> Read(MagickScope& scope, size_t k) const;

 private:
  SlicedFile(std::string name, std::string magick, FileIdentity identity,
             std::vector<uint64_t> starts, std::vector<uint64_t> digests)
      : name_(std::move(name)),
        magick_(std::move(magick)),
        identity_(identity),
        starts_(std::move(starts)),
        digests_(std::move(digests)) {}
  // The bytes of image k, if the file is still the one sliced.
  std::optional<std::vector<uint8_t>> Slice(size_t k) const;

  std::string name_;
  std::string magick_;
  FileIdentity identity_;
  std::vector<uint64_t> starts_;   // one for each image, then the file's end
  std::vector<uint64_t> digests_;  // of each image as the whole read gave it
  mutable std::atomic<bool> given_up_{false};
};
