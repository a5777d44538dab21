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
