#pragma once

// Our one line and the end of the process: the name that starts the line,
// the descriptor it goes to, and the guard that makes it the process's last
// word, whichever thread and whichever fault comes after it.

namespace platform {

// The name that starts every line of ours, set by each program before its
// libraries start (see BeforeMain.h); the program's file name until then.
void SetReportName(const char* name);
const char* ReportName();

// Writes "<name>: <line>" on stderr as the process's last word: from then on
// whatever else the process writes to descriptor 2 is discarded. A control
// character in the line is written as OnOneLine writes it.
void WriteReport(const char* line);
// `text` into `out` (of `size` bytes, ended with a NUL) with each control
// character written as \n, \t, \r or \xHH, so that a value from the
// surroundings (a DISPLAY, a library's words) keeps a line on one line and
// nothing in it reaches the terminal as a command. Safe in a signal handler.
void OnOneLine(const char* text, char* out, unsigned long size);
// The line as it is, its name and newline included; safe in a signal handler.
void WriteReportBytes(const char* text, unsigned long length);
// The same from a signal handler, then ends the process with status 1; where
// an allocation has failed, the line is that the run ran out of memory.
[[noreturn]] void EndWithReportBytes(const char* text, unsigned long length);
// The line formatted as printf does, then ends the process with status 1;
// where an allocation has failed, the run-time error of the lost memory.
[[noreturn]] void EndWithReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As EndWithReportBytes, from the handler of a timer's signal, which may have
// interrupted a report that has taken the last word and not yet written its
// line (on this thread or another): then it returns at once, and that report
// ends the run.
void EndWithReportBytesUnlessReporting(const char* text, unsigned long length);

// While descriptor 2 is lent to something else (see LentStandardError), our
// lines go to `fd` instead; -1 returns them to descriptor 2.
void SetReportDescriptor(int fd);

// The first report ends the run: called before it is written, a second call
// in the same thread (a fault inside the dialog, the display lost while it
// waits) ends the process at once, and one in another thread (two of the
// window system's threads seeing its connection break) waits for the first
// to end it. Crashes after the report end the run quietly.
void TakeTheLastWord();
// Whether the report has begun; safe in a signal handler and in any thread.
bool Reporting();

// As TakeTheLastWord, in a signal handler: a crash while another thread
// reports waits for that report to end the process.
void TakeTheLastWordInAHandler();

// Ends the process at once with the given status, nothing flushed or freed;
// once a report is being made, with status 1 whatever is asked.
[[noreturn]] void EndProcess(int status);

}  // namespace platform
