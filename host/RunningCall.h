// Where in the script the work running on this thread comes from: the call
// being evaluated, or the statement whose clip is making a frame. For the
// one message that cannot wait for an error to unwind to it (the image
// library's fatal exit).
#pragma once

#include "host/ScriptError.h"

namespace trel::host {

class RunningCall {
 public:
  // Marks `where` as running until this goes; nested marks stack.
  explicit RunningCall(const SourceLocation& where);
  ~RunningCall();
  RunningCall(const RunningCall&) = delete;
  RunningCall& operator=(const RunningCall&) = delete;

  // The innermost location running on this thread, or null.
  static const SourceLocation* Innermost();

 private:
  const SourceLocation& where_;
  const RunningCall* outer_;
};

}  // namespace trel::host
