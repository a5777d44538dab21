# Portable vector code through Highway, compiled for every instruction set we
# can test here, natively or on an emulated CPU, and chosen at run time.
# x86: SSSE3, SSE4 and AVX2 (AVX-512 is left out: no machine or emulator here
# has it). Arm: NEON and the SVE and SVE2 variants, tested under qemu-aarch64.
# Elsewhere only Highway's portable scalar code.
add_library(glow_vector INTERFACE)
target_link_libraries(glow_vector INTERFACE hwy::hwy)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  target_compile_definitions(glow_vector INTERFACE "HWY_DISABLED_TARGETS=(HWY_AVX3|HWY_AVX3_DL)")
elseif(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  target_compile_definitions(glow_vector INTERFACE HWY_COMPILE_ONLY_EMU128)
endif()
