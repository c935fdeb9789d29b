// Frames as picture files, one a frame, named by the output pattern.
#pragma once

#include "cli/FrameSink.h"
#include "cli/OutputNames.h"
#include "cli/PictureWriter.h"

namespace trel::cli {

class PictureSink : public FrameSink {
 public:
  PictureSink(const OutputNames& names, const PictureWriter::Options& options, int pixel_type)
      : names_(names), options_(options), pixel_type_(pixel_type) {}

  bool WrittenWhereMade() const override { return true; }
  void Write(int n, const VideoFrame& frame) override;
  // A worker killed while writing frame n may leave its temporary file; the
  // ones still running remove theirs when stopped.
  void Abandon(int n, pid_t worker) override;
  void Discard(int first, int last) override;

 private:
  const OutputNames& names_;
  PictureWriter::Options options_;
  int pixel_type_;
};

}  // namespace trel::cli
