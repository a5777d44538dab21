#include "platform/qt/ScrollBar.h"

#include <QKeyEvent>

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
  // Qt's own menu ("Scroll here", ...) would run a nested event loop, and no
  // frame is made while it is open.
  setContextMenuPolicy(Qt::NoContextMenu);
}

void ScrollBar::keyPressEvent(QKeyEvent* event) {
  // Qt's scroll bar inverts its keys by default: a horizontal bar's Right key
  // would step towards the minimum.
  SliderAction action = SliderNoAction;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      action = SliderSingleStepSub;
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      action = SliderSingleStepAdd;
      break;
    case Qt::Key_PageUp:
      action = SliderPageStepSub;
      break;
    case Qt::Key_PageDown:
      action = SliderPageStepAdd;
      break;
    case Qt::Key_Home:
      action = SliderToMinimum;
      break;
    case Qt::Key_End:
      action = SliderToMaximum;
      break;
    default:
      QScrollBar::keyPressEvent(event);
      return;
  }
  triggerAction(action);
  event->accept();
}

std::int16_t ScrollBar::Value() const { return CheckedNarrow<std::int16_t>(value()); }

}  // namespace platform
