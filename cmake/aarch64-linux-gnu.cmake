# 64-bit Arm, cross-built against the arm64 libraries of a multiarch system
# (dpkg --add-architecture arm64), run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(GLOWORBS_CROSS_COMPILER aarch64-linux-gnu)
set(GLOWORBS_CROSS_QEMU qemu-aarch64)
set(GLOWORBS_CROSS_SYSROOT "")
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
