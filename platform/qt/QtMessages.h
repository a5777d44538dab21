#pragma once

// Qt's messages turned into our line: held back while the window system
// starts and dropped once it runs, but for the debug messages the user's
// logging rules ask for, which cannot hide from start-up the warnings it
// reads for the cause of a failure; those
// that end the run (Qt's fatal ones, the warning its fatal count stops at, a
// thread that cannot start, a lost display) said in our own words.

namespace platform {

class LentStandardError;

// Before the window system starts: Qt's fatal-warning counts are taken from
// the environment, and its messages come here.
void TakeQtMessages();

// What the libraries wrote to the lent descriptor 2 while the window system
// starts, read for the cause where it cannot start; nullptr once it runs.
void SetStartErrors(const LentStandardError* startErrors);

// Once the window system runs: what was held back is dropped, or passed on
// where the user asked for Qt's messages.
void EndStartingUp();

}  // namespace platform
