#pragma once

// What the build under test is, as it was configured.

// The sanitizers are compiled in (GLOWORBS_SANITIZE): their own memory use
// and their own fault reports stand where some tests look.
#ifdef GLOWORBS_SANITIZED
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
