# The warnings every target of ours is built with; glow_options carries them,
# and the flags of the files beside this one.
add_library(glow_options INTERFACE)
target_compile_options(glow_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast)
