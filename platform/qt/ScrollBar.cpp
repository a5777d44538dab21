#include "platform/qt/ScrollBar.h"

#include "platform/Checked.h"

namespace platform {

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* parent, const QRect& geometry, int min,
                     int max)
    : QScrollBar(orientation, parent) {
  setGeometry(geometry);
  setRange(min, max);
  setSingleStep(1);
  setPageStep(1);
  setValue(0);
  // The value moves with the thumb only when the thumb is let go.
  setTracking(false);
  // Reachable by Tab and by a click, so that the keys work on it.
  setFocusPolicy(Qt::StrongFocus);
}

std::int16_t ScrollBar::Value() const { return CheckedNarrow<std::int16_t>(value()); }

}  // namespace platform
