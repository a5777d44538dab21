/*
 * Holds one non-owning pointer to the installed run time; installing nullptr withdraws it, after
 * which Forms() raises the error.
 */
#include "platform/Forms.h"

#include "platform/exit/RunTimeError.h"

namespace platform {

namespace {
FormsRunTime* g_forms = nullptr;
}

FormsRunTime& Forms() {
  if (g_forms == nullptr) [[unlikely]]
    RaiseRunTimeError(RunTimeFault::ServiceFailure, "no window");
  return *g_forms;
}

void InstallForms(FormsRunTime* forms) { g_forms = forms; }

}  // namespace platform
