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
