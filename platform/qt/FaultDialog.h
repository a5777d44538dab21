#pragma once

// The report of a run-time error shown over the window, where someone can
// answer it. The run ends when it is answered, or when it cannot be: a dialog
// whose thread sits idle for kFaultDialogDeadlineSeconds without its event
// loop coming round (waiting on the display for a reply that a library lost
// when memory ran out) ends the run, whose line is already written, with
// status 1; so does one whose loop has not come round in kFaultDialogWorkSeconds
// of work. Time in which the program waited for a CPU, or was stopped, counts
// as no idleness.

namespace platform {

class Form;

inline constexpr unsigned kFaultDialogDeadlineSeconds = 5;
inline constexpr unsigned kFaultDialogWorkSeconds = 60;

// Installs the dialog for the run of `form`'s window, where the window
// system lets anyone see it (not offscreen).
void InstallFaultDialog(Form& form);

}  // namespace platform
