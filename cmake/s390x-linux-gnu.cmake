# 64-bit IBM Z (s390x), big-endian, cross-built against a root of s390x
# packages of its own (tools/sysroot.sh s390x), run under qemu-s390x: this
# machine's package sources cannot install them beside its own.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
set(GLOWORBS_CROSS_COMPILER s390x-linux-gnu)
set(GLOWORBS_CROSS_QEMU qemu-s390x)
get_filename_component(GLOWORBS_CROSS_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../build/sysroot/s390x ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
