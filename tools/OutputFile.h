#pragma once

#include <cstddef>
#include <span>
#include <string>

// Writing a command-line tool's output: a whole file at once, or standard
// output for the name "-".

namespace tool {

// Whether `path` names standard output.
inline bool IsStandardOutput(const std::string& path) { return path == "-"; }

// Whether standard output is a terminal, where binary output does not belong.
bool StandardOutputIsTerminal();

// Whether two output names, "-" among them, would write the same file (a
// device such as /dev/null excepted), however they are spelt or linked.
bool SameOutput(const std::string& a, const std::string& b);

// Writes `bytes` as the whole content of `path`, or to standard output for
// "-", where the shell's `>` would let the same user write and with its
// reason where it would not. Every write is checked through to the close. A
// regular file is written under a temporary name beside it and renamed into
// place, keeping its mode and, where the user may give it, its owner, so that
// a failure or an ending signal leaves the old file (or none) rather than a
// part; through a symbolic link, the file it names is the one replaced. Where
// its folder takes no new name (not writable, sticky, /proc) an existing file
// is written over, as by the shell. A device or a pipe is written directly; a
// pipe whose reader has gone ends the process by SIGPIPE. Returns "" on
// success, otherwise the reason in words, e.g. "No space left on device".
std::string WriteWholeFile(const std::string& path, std::span<const std::byte> bytes);

}  // namespace tool
