#pragma once

// The pixel buffer's way to the screen. OpenSurface reads the drawing area's
// handles and size once; PresentFrame copies the whole buffer into the drawing
// area's persistent bitmap in one call and repaints it. Buffer pixel (x, y)
// shows at column x, row height - 1 - y from the top-left corner.

void OpenSurface();

// Must not run before OpenSurface and the buffer it sizes.
void PresentFrame();
