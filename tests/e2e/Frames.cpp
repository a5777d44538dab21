/*
 * Polls a child's stderr for a text and runs the renderer to get a reference picture through a
 * temporary PNG.
 */
#include "tests/e2e/Frames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "tests/support/Process.h"

namespace testing_support {

// A substring is enough to match, and a deadline of zero returns false without looking at stderr.
bool WaitForLine(Child& program, const std::string& line, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (program.Err().find(line) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

QImage RenderedFrame(int frames, bool whiteCorner) {
  const std::string path = testing::TempDir() + "glow-e2e-frame-" + std::to_string(frames) + ".png";
  const auto result = Run(GLOW_RENDER_PATH, {"--frames", std::to_string(frames), "--png", path});
  EXPECT_EQ(result.status.code, 0) << result.err;
  QImage picture(QString::fromStdString(path));
  // The pixels are already in memory, so the file can go.
  std::remove(path.c_str());
  // QImage counts rows from the top, so the bottom one is height - 1.
  if (whiteCorner) picture.setPixel(0, picture.height() - 1, qRgb(255, 255, 255));
  return picture.convertToFormat(QImage::Format_RGB32);
}

}  // namespace testing_support
