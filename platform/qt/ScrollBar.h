#pragma once

#include <QScrollBar>
#include <cstdint>
#include <utility>

// A scroll bar whose Change is raised when a value is committed: an arrow or
// page click, a key, or the thumb released; never while the thumb is dragged.
// Keys move it as a desktop's own scroll bars move: Left and Up one step
// towards the minimum, Right and Down one step towards the maximum, Page Up
// and Page Down a page, Home and End to the ends, whichever way it lies.
// It has no context menu.

namespace platform {

class ScrollBar final : public QScrollBar {
 public:
  ScrollBar(Qt::Orientation orientation, QWidget* parent, const QRect& geometry, int min, int max);

  // The committed value, a 16-bit signed integer within the bar's range.
  std::int16_t Value() const;

  template <typename Handler>
  void OnChange(Handler handler) {
    connect(this, &QAbstractSlider::valueChanged, this,
            [handler = std::move(handler)](int) { handler(); });
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace platform
