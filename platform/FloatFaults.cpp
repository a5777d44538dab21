#include "platform/FloatFaults.h"

#include <cfenv>

#include "platform/exit/RunTimeError.h"

namespace platform {

namespace {
constexpr int kFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
}

void ClearFloatFaults() { std::feclearexcept(kFaultFlags); }

bool FloatFaultsRaised() { return std::fetestexcept(kFaultFlags) != 0; }

void CheckFloatFaults() {
  const int raised = std::fetestexcept(kFaultFlags);
  if (raised == 0) [[likely]]
    return;
  // When one step raises two flags (1/0 then 0 * inf), name the cause: the
  // division or the overflow comes first, the invalid result follows from it.
  if ((raised & FE_DIVBYZERO) != 0) RaiseRunTimeError(RunTimeFault::DivisionByZero);
  if ((raised & FE_OVERFLOW) != 0) RaiseRunTimeError(RunTimeFault::FloatOverflow);
  RaiseRunTimeError(RunTimeFault::InvalidOperation);
}

}  // namespace platform
