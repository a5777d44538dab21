# Portable vector code through Highway, compiled for every instruction set we
# can test here, natively or on an emulated CPU, and chosen at run time.
# x86: SSSE3, SSE4, AVX2 and both of Highway's AVX-512 sets (AVX3, and AVX3_DL,
# which Highway compiles only when asked). Arm: NEON and the SVE and SVE2
# variants, tested under qemu-aarch64.
# Elsewhere only Highway's portable code. That portable code is EMU128, or
# SCALAR where Highway finds the compiler cannot build EMU128 (GCC before
# 12.3): both names stand in the set, the compiler picks one.
#
# GLOW_VECTOR_TARGETS is that set, written here once: the fast cast's build
# fails where Highway would compile an instruction set outside it (a newer
# Highway with targets of its own), rather than ship code nobody tested.
add_library(glow_vector INTERFACE)
target_link_libraries(glow_vector INTERFACE hwy::hwy)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  set(GLOW_VECTOR_TARGETS "HWY_AVX3_DL|HWY_AVX3|HWY_AVX2|HWY_SSE4|HWY_SSSE3|HWY_EMU128|HWY_SCALAR")
  # Everything better than AVX3_DL is a newer Highway's, and untested.
  target_compile_definitions(glow_vector INTERFACE HWY_WANT_AVX3_DL
                             "HWY_DISABLED_TARGETS=(HWY_AVX3_DL - 1)")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(GLOW_VECTOR_TARGETS "HWY_SVE2_128|HWY_SVE_256|HWY_SVE2|HWY_SVE|HWY_NEON")
else()
  set(GLOW_VECTOR_TARGETS "HWY_EMU128|HWY_SCALAR")
  target_compile_definitions(glow_vector INTERFACE HWY_COMPILE_ONLY_EMU128)
endif()
target_compile_definitions(glow_vector INTERFACE "GLOW_VECTOR_TARGETS=(${GLOW_VECTOR_TARGETS})")
