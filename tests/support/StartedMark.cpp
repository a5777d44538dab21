// Linked into the tests' probes of the programs, after the program's own
// code: where GLOWORBS_PROBE_STARTED names a file, the probe's first code
// (an entry of .preinit_array, which runs once the dynamic loader has mapped
// every library, before their initializers) creates it. A run that ended
// without it never ran any code of ours: the loader refused it.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

// From the environment the entry is given: the C library's own (getenv) is
// set by its initializer, which has not run yet.
[[gnu::used, gnu::section(".preinit_array")]] static void (*const markStarted)(int, char**,
                                                                               char**) =
    [](int, char**, char** environment) {
      static const char kName[] = "GLOWORBS_PROBE_STARTED=";
      for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, kName, sizeof kName - 1) != 0) continue;
        const int fd = ::open(*entry + sizeof kName - 1, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
      }
    };
