// The image library's global state, counted across threads: the first
// holder sets the library up and applies the built-in security policy, the
// last tears it down. A frame server runs filter instances on several
// threads at once, and a teardown under another thread's read would free
// the coder list and locks that read is using.
//
// While the library is set up, a fatal error in it (which it ends the
// process for, with no way to catch it) first writes one line naming the
// picture this thread was reading, then goes to the handler that was there
// before (the host's, or the library's own, which exits).
#pragma once

class MagickLibrary {
 public:
  MagickLibrary();
  ~MagickLibrary();
  MagickLibrary(const MagickLibrary&) = delete;
  MagickLibrary& operator=(const MagickLibrary&) = delete;

  // Whether the security policy holds since the last set-up; reads are
  // refused without it.
  bool policy_applied() const;

  // Names the picture this thread reads from now on, for that line; null
  // when it reads none.
  static void NoteReading(const char* name);
};
