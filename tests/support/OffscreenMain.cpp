// The main of the test programs that drive real widgets: Qt's offscreen
// platform, so that they need no display, also when they are only listed at
// build time.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/ScratchDir.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt asks for a runtime directory and would make one in /tmp, with a
  // warning, where none is set (as when the tests are listed at build time).
  const testing_support::ScratchDir runtime("glow-runtime");
  qputenv("XDG_RUNTIME_DIR", runtime.Path().c_str());
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
