# 64-bit little-endian MIPS (mips64el), cross-built against a root of
# mips64el packages of its own (tools/sysroot.sh mips64el), run under
# qemu-mips64el: this machine's package sources cannot install them beside
# its own.
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(CMAKE_LIBRARY_ARCHITECTURE mips64el-linux-gnuabi64)
set(GLOWORBS_CROSS_COMPILER mips64el-linux-gnuabi64)
set(GLOWORBS_CROSS_QEMU qemu-mips64el)
get_filename_component(GLOWORBS_CROSS_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../build/sysroot/mips64el ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
