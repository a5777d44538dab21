#pragma once

// Float faults are detected from the IEEE status flags rather than traps, so
// the check costs a flag read and works the same on every CPU and in SIMD code.
// A routine that starts a piece of the program's arithmetic clears the flags;
// checks along the way end the run if an invalid operation, a division by zero
// or an overflow has happened since. Underflow and inexact are no faults.

namespace platform {

void ClearFloatFaults();

// Whether one of the three flags is set, without ending the run.
bool FloatFaultsRaised();

// Raises the run-time error naming the fault if one of the three flags is set.
void CheckFloatFaults();

}  // namespace platform
