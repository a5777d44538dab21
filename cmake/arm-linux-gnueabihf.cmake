# 32-bit Arm (armhf), cross-built against the armhf libraries of a multiarch
# system (dpkg --add-architecture armhf), run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(GLOWORBS_CROSS_COMPILER arm-linux-gnueabihf)
set(GLOWORBS_CROSS_QEMU qemu-arm)
set(GLOWORBS_CROSS_SYSROOT "")
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
# GCC notes each std::vector iterator passed by value, that GCC 7.1 changed
# how such arguments are passed on 32-bit Arm: nothing here mixes code of
# compilers from before it.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
