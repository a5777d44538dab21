#pragma once

#include <string>

// Descriptor 2 lent to a memory file around library calls that write their
// complaints there unconditionally (libwayland, Xlib, libpng): what they say
// is kept for the one line of ours that names the cause, and goes no further.
// Our own lines still reach the real stderr meanwhile.

namespace platform {

class LentStandardError {
 public:
  // Lends descriptor 2; where no memory file can be made, nothing is lent.
  LentStandardError();
  // Gives it back, if not given back already.
  ~LentStandardError();
  LentStandardError(const LentStandardError&) = delete;
  LentStandardError& operator=(const LentStandardError&) = delete;

  void GiveBack();
  // What was written while it was lent.
  std::string Text() const;

 private:
  int memory_ = -1;
  int saved_ = -1;
};

}  // namespace platform
