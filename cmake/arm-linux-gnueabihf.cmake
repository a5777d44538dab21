# 32-bit Arm (armhf), cross-built against the armhf libraries of a multiarch
# system (dpkg --add-architecture armhf), run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(GLOWORBS_CROSS_COMPILER arm-linux-gnueabihf)
set(GLOWORBS_CROSS_QEMU qemu-arm)
set(GLOWORBS_CROSS_SYSROOT "")
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
