#pragma once

#include <sys/types.h>

#include <string>

// A file written under a temporary name beside the one it will replace, and
// renamed over it when whole. While it has its temporary name, a signal that
// ends the process (SIGINT, SIGTERM, SIGHUP, ...) removes it first; one that
// the caller ignores stays ignored.

namespace tool {

struct TemporaryFile {
  int folder = -1;   // the folder both names are in, for the *at calls
  int fd = -1;       // open for writing; closed by whoever writes
  std::string name;  // within the folder
};

// Makes an empty file of `mode` (less the umask) in `folder`, named after
// `base` yet within the folder's longest name. Only one exists at a time.
// Returns 0, or the errno of the failure.
int MakeTemporaryFile(int folder, const std::string& base, mode_t mode, TemporaryFile* made);

// Renames the temporary over `base` in its folder, or removes it where that
// fails; either way it is no longer ours to clean up. Returns 0 or the errno.
int RenameTemporaryFile(TemporaryFile& file, const std::string& base);

// Removes the temporary.
void DiscardTemporaryFile(TemporaryFile& file);

}  // namespace tool
