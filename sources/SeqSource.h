// trelreadseq: a numbered run of picture files as a clip, one file a frame.
#pragma once

#include <cstdint>
#include <string>

#include "common/NamePattern.h"
#include "sources/SourceClip.h"

class SeqSource : public SourceClip {
 public:
  // textmode: 0 no label, 1 the file's name and extension, 2 the whole
  // expanded name; other values draw nothing. pixel_type: CS_BGR32 or
  // CS_BGR64.
  SeqSource(const char* pattern, int start, int stop, int fps, int textmode, int posx, int posy,
            int pixel_type, IScriptEnvironment* env);

 protected:
  PVideoFrame MakeFrame(int n, IScriptEnvironment* env) override;

 private:
  // The label drawn on a frame whose expanded name is `name`.
  std::string LabelText(const std::string& name) const;

  char pattern_[256];
  NamePattern names_;
  int start_;
  int posx_;
  int posy_;
  int textmode_;
};

AVSValue CreateSeqSource(AVSValue args, void* user_data, IScriptEnvironment* env);
