#include "platform/qt/RuntimeFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// The folders Qt may make, where they were not there before it started;
// empty where they were, or their names do not fit.
char g_made[2][4096];

void NoteIfAbsent(char (&folder)[4096], const char* name) {
  folder[0] = '\0';
  struct stat info {};
  if (name == nullptr || name[0] == '\0' || ::lstat(name, &info) == 0 || errno != ENOENT) return;
  const int length = std::snprintf(folder, sizeof folder, "%s", name);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof folder) folder[0] = '\0';
}

}  // namespace

void NoteRuntimeFolders() {
  NoteIfAbsent(g_made[0], std::getenv("XDG_RUNTIME_DIR"));
  // As Qt names it: the temporary folder without a trailing slash, and the
  // user's name (none where the user has no entry).
  const char* temporary = std::getenv("TMPDIR");
  if (temporary == nullptr || temporary[0] == '\0') temporary = "/tmp";
  int end = 0;
  while (temporary[end] != '\0') ++end;
  while (end > 1 && temporary[end - 1] == '/') --end;
  const passwd* user = ::getpwuid(::geteuid());
  char fallback[4096];
  const int length = std::snprintf(fallback, sizeof fallback, "%.*s/runtime-%s", end, temporary,
                                   user != nullptr ? user->pw_name : "");
  if (length > 0 && static_cast<std::size_t>(length) < sizeof fallback)
    NoteIfAbsent(g_made[1], fallback);
}

void RemoveRuntimeFoldersMade() {
  // rmdir removes only an empty folder: what anyone put there meanwhile stays.
  for (char* folder : g_made) {
    if (folder[0] != '\0') ::rmdir(folder);
    folder[0] = '\0';
  }
}

}  // namespace platform
