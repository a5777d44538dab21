# The hardening Debian builds its packages with: checked libc calls in
# optimised builds (the sanitizer build has its own checks) and a read-only
# relocation table bound at start-up.
if(UNIX AND NOT APPLE)
  target_compile_definitions(glow_options INTERFACE $<$<CONFIG:Release>:_FORTIFY_SOURCE=2>)
  target_link_options(glow_options INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
