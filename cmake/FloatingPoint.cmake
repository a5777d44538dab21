# The arithmetic is exact by design: every product is rounded where the code
# rounds it, so no contraction into fused multiply-adds and nothing that
# relaxes IEEE semantics.
target_compile_options(glow_options INTERFACE -ffp-contract=off -fno-fast-math)

# 32-bit x86 does its arithmetic in SSE2, as every other CPU does in its own
# registers: the x87 unit's default keeps excess precision, which GCC cannot
# turn off for C++, and some pixels would differ. SSE2 is then required.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()
