# Cross building with one of Debian's cross compilers, included by the
# toolchain file of each architecture (cmake/<triplet>.cmake), which sets:
#   CMAKE_SYSTEM_PROCESSOR      the CPU, as CMake names it
#   CMAKE_LIBRARY_ARCHITECTURE  Debian's multiarch directory (i386-linux-gnu)
#   GLOWORBS_CROSS_COMPILER     the compilers' prefix (i686-linux-gnu)
#   GLOWORBS_CROSS_QEMU         the qemu-user program the programs run under,
#                               or "" where this machine runs them itself
#   GLOWORBS_CROSS_SYSROOT      a root of the architecture's own packages
#                               (tools/sysroot.sh), or "" for the libraries
#                               installed beside this machine's (multiarch)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${GLOWORBS_CROSS_COMPILER}-gcc)
set(CMAKE_CXX_COMPILER ${GLOWORBS_CROSS_COMPILER}-g++)

# Programs of ours that run during the build (the icons, the test discovery)
# and the tests run under the emulator. Multiarch puts the loader and the
# libraries where the emulator looks, so it needs no -L: the cross
# compiler's own C library (/usr/<triplet>) mixed with the multiarch Qt
# hangs in fork(). A root of its own is given with -L.
unset(CMAKE_CROSSCOMPILING_EMULATOR)
if(GLOWORBS_CROSS_QEMU)
  find_program(GLOWORBS_QEMU_${CMAKE_SYSTEM_PROCESSOR} ${GLOWORBS_CROSS_QEMU})
  if(GLOWORBS_QEMU_${CMAKE_SYSTEM_PROCESSOR})
    set(CMAKE_CROSSCOMPILING_EMULATOR ${GLOWORBS_QEMU_${CMAKE_SYSTEM_PROCESSOR}})
    if(GLOWORBS_CROSS_SYSROOT)
      list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -L ${GLOWORBS_CROSS_SYSROOT})
    endif()
  endif()
endif()

if(GLOWORBS_CROSS_SYSROOT)
  # Everything from the root: the compiler's headers and libraries, the
  # packages' files, pkg-config's answers.
  set(CMAKE_SYSROOT ${GLOWORBS_CROSS_SYSROOT})
  set(CMAKE_FIND_ROOT_PATH ${GLOWORBS_CROSS_SYSROOT})
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${GLOWORBS_CROSS_SYSROOT})
  set(ENV{PKG_CONFIG_LIBDIR}
      ${GLOWORBS_CROSS_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:${GLOWORBS_CROSS_SYSROOT}/usr/share/pkgconfig)
else()
  # Headers are shared between architectures; libraries and package files
  # come only from the architecture's directories, never from this machine's
  # own.
  set(CMAKE_FIND_ROOT_PATH /usr/${GLOWORBS_CROSS_COMPILER} /)
  set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
  set(ENV{PKG_CONFIG_LIBDIR}
      /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
