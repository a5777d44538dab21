// Compiled into every program of the sanitizer build (GLOWORBS_SANITIZE), so
// that it runs the same however it is started, by ctest, a test or by hand:
// the first error ends the run with the sanitizer's report and status 1, and
// the libraries' memory still held at exit is not reported as leaked.

extern "C" {

const char* __asan_default_options() { return "detect_leaks=0:abort_on_error=0:halt_on_error=1"; }

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

}  // extern "C"
