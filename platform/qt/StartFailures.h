#pragma once

#include <QString>
#include <QStringList>

// Why the window system could not start, said in our line: no display to be
// reached or one that refused us, no runtime directory for the compositor's
// socket, a platform plugin missing or one that could not be loaded.

namespace platform {

class LentStandardError;

// The platform plugins QT_QPA_PLATFORM names, in its order, as Qt reads
// them: without their arguments, in lower case.
QStringList PlatformsAsked();

// Whether `name` is one of Qt's Wayland platform plugins.
bool IsWaylandPlugin(const QString& name);

// Whether the first platform Qt tries is Wayland's: one asked for, or none
// asked for and no DISPLAY set.
bool WaylandIsTriedFirst();

// The compositor's socket is looked for in XDG_RUNTIME_DIR unless its name
// is a path; where only Wayland is tried, say so before libwayland does.
bool OnlyWaylandIsTried();
bool WaylandSocketCannotBeFound();
[[noreturn]] void NoRuntimeDir();

// Qt's platform plugins said they could not connect: the cause, from what
// `startErrors` holds of Xlib's and libwayland's own words where it helps.
[[noreturn]] void NoDisplay(bool x11, bool wayland, const LentStandardError* startErrors);

// Where what answers at DISPLAY is not an X server, or one of another
// version, says so; else returns.
void SayWhatTheXServerAnswered();

// The display was reached and broke the connection before the window system
// had started: it closed it, or what it sent was not its protocol, in the
// library's own words from `startErrors`.
[[noreturn]] void ConnectionBrokeAtStart(bool wayland, const LentStandardError* startErrors);

// A plugin that is there and could not be loaded: under a memory limit, its
// file or its libraries could not be mapped.
[[noreturn]] void PlatformPluginNotLoaded(const QString& name);

// A plugin Qt could not find: not loaded where its file is there all the
// same, else which there are, in Qt's own words from `fatalText`.
[[noreturn]] void NoPlatformPlugin(const QString& name, const QString& fatalText);

}  // namespace platform
