#pragma once

#include <gtest/gtest.h>

// The module state (the light and the camera ray, the ray table, the pixel
// buffer, the surface's handles and header, the frame-rate counter) put back
// where the program finds it when it starts: all zero, the tables empty.
void ResetModuleState();

// The fixture of every test that touches the module state: each starts where
// the program starts, whatever the test before it did or failed to undo, and
// leaves nothing behind for the next. `Base` is testing::Test or a
// testing::TestWithParam.
template <class Base = testing::Test>
class ModuleStateAtStart : public Base {
 protected:
  ModuleStateAtStart() { ResetModuleState(); }
  ~ModuleStateAtStart() override { ResetModuleState(); }
};
