# 32-bit x86, cross-built against the i386 libraries of a multiarch system
# (dpkg --add-architecture i386); an x86-64 machine runs the programs itself.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(GLOWORBS_CROSS_COMPILER i686-linux-gnu)
set(GLOWORBS_CROSS_QEMU "")
set(GLOWORBS_CROSS_SYSROOT "")
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
