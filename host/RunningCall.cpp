/*
 * Links the marks of one thread through a thread-local pointer; each restores its outer mark, so
 * they must end in reverse order.
 */
#include "host/RunningCall.h"

namespace trel::host {

namespace {

thread_local const RunningCall* innermost = nullptr;

}  // namespace

RunningCall::RunningCall(const SourceLocation& where) : where_(where), outer_(innermost) {
  innermost = this;
}

RunningCall::~RunningCall() { innermost = outer_; }

const SourceLocation* RunningCall::Innermost() { return innermost ? &innermost->where_ : nullptr; }

}  // namespace trel::host
