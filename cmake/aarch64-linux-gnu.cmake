# Cross building for 64-bit Arm with Debian's cross compiler, against the
# arm64 libraries of a multiarch system (dpkg --add-architecture arm64); the
# programs built run here under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Programs of ours that run during the build (the icons, the test discovery)
# and the tests run under the emulator. The arm64 loader and libraries are
# where multiarch puts them, so it needs no -L: the cross compiler's own C
# library (/usr/aarch64-linux-gnu) mixed with the arm64 Qt hangs in fork().
find_program(GLOWORBS_QEMU_AARCH64 qemu-aarch64)
if(GLOWORBS_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GLOWORBS_QEMU_AARCH64})
endif()

# Headers are shared between architectures; libraries and package files come
# only from the arm64 directories, never from this machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/${CMAKE_LIBRARY_ARCHITECTURE} /)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
# pkg-config answers for arm64 too, not with this machine's paths.
set(ENV{PKG_CONFIG_LIBDIR}
    /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig)
