#pragma once

#include <cstddef>
#include <string>

// Descriptor 2 lent to a memory file around library calls that write their
// complaints there unconditionally (libwayland, Xlib, libpng, the libraries'
// initializers before main): what they say is kept for the one line of ours
// that names the cause, and goes no further. Our own lines still reach the
// real stderr meanwhile.

namespace platform {

class LentStandardError {
 public:
  // Lends descriptor 2 to a memory file of that name; where none can be
  // made, nothing is lent.
  explicit LentStandardError(const char* name = "glow-orbs-stderr");
  // Gives it back, if not given back already.
  ~LentStandardError();
  LentStandardError(const LentStandardError&) = delete;
  LentStandardError& operator=(const LentStandardError&) = delete;

  bool Lent() const { return saved_ >= 0; }
  void GiveBack();
  // What was written while it was lent.
  std::string Text() const;
  // Its first `size` bytes at most into `text`, without allocating; how many.
  std::size_t ReadStart(char* text, std::size_t size) const;

 private:
  int memory_ = -1;
  int saved_ = -1;
};

}  // namespace platform
