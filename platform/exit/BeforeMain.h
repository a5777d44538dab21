#pragma once

// What runs before main: from a program's .preinit_array, before the
// libraries' own initializers, our name is set and the handlers that need no
// window system are in place, so that a run that ends before main still ends
// in our line.

namespace platform {

// For a program's .preinit_array (see GLOW_BEFORE_LIBRARIES_START): before the
// libraries' own initializers run, which under a memory limit throw (Qt's) or
// end the process with a line of their own (libgomp's), our name is set, the
// standard streams are reserved, an escaped exception is a run-time error, and
// descriptor 2 is lent to a memory file: a run that ends before main ends in
// our line. LibrariesStarted, first in main, gives descriptor 2 back.
void BeforeLibrariesStart(const char* name);
void LibrariesStarted();

}  // namespace platform

// Names the program in its reports from before its libraries start.
#define GLOW_BEFORE_LIBRARIES_START(name)                                                 \
  [[gnu::used, gnu::section(".preinit_array")]] static void (*const glowBeforeLibraries)( \
      int, char**, char**) = [](int, char**, char**) { platform::BeforeLibrariesStart(name); }
