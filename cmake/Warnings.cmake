# Flags every target of ours carries. The arithmetic is exact by design: every
# product is rounded where the code rounds it, so no contraction into fused
# multiply-adds and nothing that relaxes IEEE semantics.
add_library(glow_options INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(glow_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast
    -ffp-contract=off -fno-fast-math)
elseif(MSVC)
  target_compile_options(glow_options INTERFACE /W4 /permissive- /fp:precise)
endif()

# The hardening Debian builds its packages with: checked libc calls in
# optimised builds (the sanitizer build has its own checks) and a read-only
# relocation table bound at start-up.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND UNIX AND NOT APPLE)
  target_compile_definitions(glow_options INTERFACE $<$<CONFIG:Release>:_FORTIFY_SOURCE=2>)
  target_link_options(glow_options INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
