#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

// Reading the kernel's per-process and per-thread files below /proc without
// allocating: safe in a signal handler and where memory has run out.

namespace platform {

// Calls `read(text)` with the text of `folder`/N/`leaf` for every numbered
// entry N of `folder` ("/proc", "/proc/self/task"), cut to 4 KB; entries that
// end meanwhile are passed over. False where `folder` cannot be read.
template <typename Reader>
bool ForEachNumberedFile(const char* folder, const char* leaf, Reader read) {
  const int entries = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (entries < 0) return false;
  alignas(8) char listing[4096];
  for (ssize_t got; (got = getdents64(entries, listing, sizeof listing)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(listing + at);
      at += entry->d_reclen;
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      // "<task>/<leaf>", each cut to what the buffer holds.
      char path[96];
      const std::size_t length = std::min<std::size_t>(std::strlen(entry->d_name), 32);
      const std::size_t leafLength = std::min<std::size_t>(std::strlen(leaf), 48);
      std::memcpy(path, entry->d_name, length);
      path[length] = '/';
      std::memcpy(path + length + 1, leaf, leafLength);
      path[length + 1 + leafLength] = '\0';
      const int file = ::openat(entries, path, O_RDONLY | O_CLOEXEC);
      if (file < 0) continue;
      char text[4096];
      const ssize_t size = ::read(file, text, sizeof text - 1);
      ::close(file);
      if (size <= 0) continue;
      text[size] = '\0';
      read(static_cast<const char*>(text));
    }
  }
  ::close(entries);
  return true;
}

// The decimal number at `text` after any blanks; `text` is moved past it.
inline long long ReadNumber(const char*& text) {
  while (*text == ' ' || *text == '\t') ++text;
  long long value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10 + (*text++ - '0');
  return value;
}

// What the main thread (the process's leader) has run and waited to run, in
// nanoseconds, or -1 where the kernel does not say.
inline long long MainThreadOccupied() {
  const int file = ::open("/proc/self/schedstat", O_RDONLY | O_CLOEXEC);
  if (file < 0) return -1;
  char text[128];
  const ssize_t size = ::read(file, text, sizeof text - 1);
  ::close(file);
  if (size <= 0) return -1;
  text[size] = '\0';
  const char* at = text;
  // "<time run> <time waited> <slices>"
  const long long ran = ReadNumber(at);
  return ran + ReadNumber(at);
}

}  // namespace platform
