#pragma once

#include <QImage>
#include <chrono>
#include <string>

// What end-to-end tests of the program's picture share, whatever display
// shows it.

namespace testing_support {

class Child;

// Waits until the program's stderr holds `line` (as the fault probe says a
// pause has begun).
bool WaitForLine(Child& program, const std::string& line, std::chrono::milliseconds deadline);

// The picture the renderer makes of frame `frames`, as RGB32; with the
// drawing area's bottom-left pixel white where `whiteCorner` (as the fault
// probe paints it before frame 122).
QImage RenderedFrame(int frames, bool whiteCorner);

}  // namespace testing_support
