#pragma once

// Whether the build is sanitized: a sanitizer reports faults itself, with
// more to say than we could, so our signal handlers stand aside.

namespace platform {

#ifdef GLOWORBS_SANITIZED
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace platform
