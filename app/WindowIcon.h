#pragma once

#include <QIcon>

// The window's icon: the bolt at 32 x 32 and at 16 x 16.
QIcon BoltIcon();
