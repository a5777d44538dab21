#pragma once

// Qt makes the user's runtime folder as the window system starts, where it
// is not there: XDG_RUNTIME_DIR, or where that is unset or unusable
// $TMPDIR/runtime-<user> (/tmp without TMPDIR). The program needs it no
// longer once the window system has started, and writes no files: a folder
// that Qt made for this run and that is still empty is removed then, or where
// the window system fails to start.

namespace platform {

// Before the window system starts: which of the folders are not there.
void NoteRuntimeFolders();
// Removes those of them that are there now and empty. Allocates nothing.
void RemoveRuntimeFoldersMade();

}  // namespace platform
