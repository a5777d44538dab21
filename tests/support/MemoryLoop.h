#pragma once

#include "app/WindowDesign.h"
#include "app/mdlMain.h"
#include "platform/gdi/MemoryForms.h"

// The frame loop on an in-memory drawing area, as the command-line renderer
// runs it: the forms run time is installed for the object's lifetime, and the
// set-up runs unless a test wants to do something before it.
class MemoryLoop {
 public:
  enum class Start { SetUp, Later };

  explicit MemoryLoop(int width = design::kPictureWidth, int height = design::kPictureHeight,
                      Start start = Start::SetUp)
      : forms_(width, height) {
    platform::InstallForms(&forms_);
    if (start == Start::SetUp) SetUpFrameLoop(spheres);
  }
  ~MemoryLoop() { platform::InstallForms(nullptr); }
  MemoryLoop(const MemoryLoop&) = delete;
  MemoryLoop& operator=(const MemoryLoop&) = delete;

  void Frames(int count) {
    for (int frame = 0; frame < count; ++frame) RunFrameStep(spheres);
  }
  const platform::MemoryForms& Forms() const { return forms_; }

  SphereTable spheres{};

 private:
  platform::MemoryForms forms_;
};
