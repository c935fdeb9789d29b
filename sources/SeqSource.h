// trelreadseq: a numbered run of picture files as a clip, one file a frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/DirectRead.h"
#include "bridge/PictureFit.h"
#include "common/ImageList.h"
#include "common/MagickScope.h"
#include "common/NamePattern.h"
#include "sources/MissingNumbers.h"
#include "sources/SourceClip.h"

class SeqSource : public SourceClip {
 public:
  // What a frame without a readable file shows: black (A = 0), the picture
  // of the nearest readable file, or a script error.
  enum class Missing { kBlack, kHold, kError };

  struct Options {
    int start = 0;
    int stop = 1500;
    // With scan, a bound left out is 0 or the largest number a name can
    // hold.
    bool start_given = false;
    bool stop_given = false;
    int fps = 25;
    // 0 no label, 1 the file's name and extension, 2 the whole expanded
    // name; other values draw nothing.
    int textmode = 0;
    int posx = 0;
    int posy = 0;
    // The range from the files in the pattern's folder.
    bool scan = false;
    Missing missing = Missing::kBlack;
    bool orient = false;
    PictureFit fit = PictureFit::kStretch;
    // CS_BGR32 or CS_BGR64.
    int pixel_type = CS_BGR32;
  };

  SeqSource(const char* pattern, const Options& options, IScriptEnvironment* env);

 protected:
  PVideoFrame MakeFrame(int n, IScriptEnvironment* env) override;

 private:
  // The first readable file from start to stop, trying every name; raises
  // "No image found!" when there is none.
  ImageList FindFirst(MagickScope& scope, int start, int stop, IScriptEnvironment* env);
  // The range found from the folder's listing: sets start_ and the length.
  ImageList FindByScan(MagickScope& scope, const Options& options, int64_t* count,
                       IScriptEnvironment* env);
  // The nearest readable file before `number`, or after it where there is
  // none before, read anew.
  ImageList ReadNearest(MagickScope& scope, int64_t number);
  // Stores what the library read for frame n into the frame: fitted to the
  // clip's size; when nothing was read, as missing= says.
  void StoreRead(MagickScope& scope, int n, const std::optional<std::string>& name, ImageList list,
                 VideoFrame& frame);
  // The label drawn on a frame whose expanded name is `name`.
  std::string LabelText(const std::string& name) const;

  char pattern_[256];
  NamePattern names_;
  int start_;
  int posx_;
  int posy_;
  int textmode_;
  Missing missing_;
  bool orient_;
  PictureFit fit_;
  // File numbers known to have no readable file (kept for missing="hold").
  MissingNumbers gaps_;
  // PNG and JPEG files straight from their codecs, where they allow it.
  DirectRead direct_;
};

AVSValue CreateSeqSource(AVSValue args, void* user_data, IScriptEnvironment* env);
