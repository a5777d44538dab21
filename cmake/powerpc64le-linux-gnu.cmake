# 64-bit little-endian POWER (ppc64el), cross-built against the ppc64el
# libraries of a multiarch system (dpkg --add-architecture ppc64el), run
# under qemu-ppc64le.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(CMAKE_LIBRARY_ARCHITECTURE powerpc64le-linux-gnu)
set(GLOWORBS_CROSS_COMPILER powerpc64le-linux-gnu)
set(GLOWORBS_CROSS_QEMU qemu-ppc64le)
set(GLOWORBS_CROSS_SYSROOT "")
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
