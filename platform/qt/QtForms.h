#pragma once

#include "platform/Forms.h"
#include "platform/qt/Form.h"

namespace platform {

// The forms services over a real window: its drawing area, its caption, and
// Qt's event queue as the event pump.
class QtForms final : public FormsRunTime {
 public:
  explicit QtForms(Form& form) : form_(form) {}
  DrawingArea& MainDrawingArea() override { return form_.Picture(); }
  void SetMainCaption(const std::string& text) override;
  void DoEvents() override;

 private:
  Form& form_;
};

}  // namespace platform
