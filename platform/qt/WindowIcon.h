#pragma once

#include <QIcon>

namespace platform {

// The window's icon: the bolt at 32 x 32 and at 16 x 16.
QIcon BoltIcon();

}  // namespace platform
