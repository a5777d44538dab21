#pragma once

#include <QImage>
#include <QRect>
#include <chrono>
#include <string>

#include "app/WindowDesign.h"
#include "render/RenderWindow.h"

// What end-to-end tests of the program's picture share, whatever display
// shows it.

namespace testing_support {

class Child;

// A control's place as the design gives it, in client pixels.
inline QRect DesignRect(const design::Rectangle& r) { return {r.left, r.top, r.width, r.height}; }

inline const QRect kPictureInClient = DesignRect(design::kPicture);

// The render window in client pixels: the buffer's rows count from the
// bottom of the drawing area, the client's from the top.
inline const QRect kRenderInClient(design::kPicture.left + RenderWindow::kLeft,
                                   design::kPicture.top + design::kPicture.height - 1 -
                                       RenderWindow::kTop,
                                   RenderWindow::kColumns, RenderWindow::kRows);

// Waits until the program's stderr holds `line` (as the fault probe says a
// pause has begun).
bool WaitForLine(Child& program, const std::string& line, std::chrono::milliseconds deadline);

// The picture the renderer makes of frame `frames`, as RGB32; with the
// drawing area's bottom-left pixel white where `whiteCorner` (as the fault
// probe paints it before frame 122).
QImage RenderedFrame(int frames, bool whiteCorner);

}  // namespace testing_support
