# Flags every target of ours carries. The arithmetic is exact by design: every
# product is rounded where the code rounds it, so no contraction into fused
# multiply-adds and nothing that relaxes IEEE semantics.
add_library(glow_options INTERFACE)
target_compile_options(glow_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast
  -ffp-contract=off -fno-fast-math)

# 32-bit x86 does its arithmetic in SSE2, as every other CPU does in its own
# registers: the x87 unit's default keeps excess precision, which GCC cannot
# turn off for C++, and some pixels would differ. SSE2 is then required.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

# The sanitizer build, said once: every target is compiled and linked with the
# sanitizers, every program carries their run-time options, and the code (the
# program's own stack fault report, the tests that a sanitizer's memory use or
# reports would mislead) learns it from GLOWORBS_SANITIZED.
if(GLOWORBS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  # GCC 12 stops with an internal error on SVE's sizeless vectors when it
  # marks their stack slots for use-after-scope checks.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fno-sanitize-address-use-after-scope)
  endif()
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(GLOWORBS_SANITIZED)
  target_sources(glow_options INTERFACE ${PROJECT_SOURCE_DIR}/platform/SanitizerDefaults.cpp)
endif()

# The hardening Debian builds its packages with: checked libc calls in
# optimised builds (the sanitizer build has its own checks) and a read-only
# relocation table bound at start-up.
if(UNIX AND NOT APPLE)
  target_compile_definitions(glow_options INTERFACE $<$<CONFIG:Release>:_FORTIFY_SOURCE=2>)
  target_link_options(glow_options INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
