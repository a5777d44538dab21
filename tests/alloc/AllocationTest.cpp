/*
 * Measures the frame loop's C++ heap use by replacing the global operator new and delete with
 * counting ones. Allocations and releases go to two separate counters, which the tests read before
 * and after a run of frames. Each test runs some frames before its first reading, so that what is
 * allocated once at the start does not count. The first two tests limit the allocations
 * themselves; the last compares only what is still held.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <atomic>
#include <cstdlib>
#include <new>

#include "app/frmMain.h"
#include "app/mdlMain.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/MemoryForms.h"
#include "platform/qt/QtForms.h"
#include "render/MainState.h"
#include "render/RenderFrame.h"
#include "render/Surface.h"
#include "scene/BuiltInScene.h"
#include "scene/Orbit.h"
#include "tests/support/MemoryLoop.h"
#include "tests/support/ModuleState.h"

// Every C++ allocation of this test program passes through here.
namespace {
// Atomic because any thread of the program may allocate, and constant-initialised, so the counters
// are ready for allocations made by other static initialisers.
std::atomic<long> g_allocations{0};
std::atomic<long> g_releases{0};
void Release(void* p) noexcept {
  // Deleting null is legal and matches no allocation; counting it would make the balance of the
  // two counters too low.
  if (p != nullptr) ++g_releases;
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
  ++g_allocations;
  // malloc(0) may return null, which would pass for a failure, while operator new must give a
  // distinct pointer even for size 0.
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the single-object form, which does the counting, so an array counts once.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, std::align_val_t align) {
  ++g_allocations;
  const auto alignment = static_cast<std::size_t>(align);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc traditionally
  // requires: 100 bytes at alignment 64 become (163 / 64) * 64 = 128.
  if (void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment))
    return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }

namespace {

class Allocations : public ModuleStateAtStart<> {};

constexpr int kFrames = 300;

TEST_F(Allocations, CastingAndPresentingAllocateNothing) {
  MemoryLoop loop;
  loop.Frames(1);
  const long before = g_allocations;
  for (int frame = 0; frame < kFrames; ++frame) {
    OrbitStep(loop.spheres);
    RenderFrame(loop.spheres, kLastSphereIndex, mdlMain::Light);
  }
  EXPECT_EQ(g_allocations - before, 0);
}

// The frame loop's own step: only the caption text is allocated.
TEST_F(Allocations, AWholeFrameAllocatesOnlyTheCaption) {
  MemoryLoop loop;
  loop.Frames(1);
  const long before = g_allocations;
  // The limit below is an average: 300 frames may make 600 allocations in all, however they are
  // spread.
  loop.Frames(kFrames);
  // "GlowOrbs :: " + the digits + "fps": a string or two a frame.
  EXPECT_LE(double(g_allocations - before) / kFrames, 2.0);
}

// On the real window, Qt's repaint makes short-lived objects of its own; every
// one of them is released within the frame, so nothing accumulates.
TEST_F(Allocations, RealWindowFramesKeepNothing) {
  frmMain window;
  platform::QtForms forms(window);
  platform::InstallForms(&forms);
  window.Show();
  platform::DoEvents();
  SphereTable spheres{};
  SetUpFrameLoop(spheres);
  for (int frame = 0; frame < 20; ++frame) RunFrameStep(spheres);

  // Allocations less releases is the number of blocks still held, so a block made and freed within
  // the loop cancels out.
  const long outstanding = g_allocations - g_releases;
  for (int frame = 0; frame < kFrames; ++frame) RunFrameStep(spheres);
  EXPECT_EQ(g_allocations - g_releases, outstanding);
  // Takes back the pointer to the local `forms` before it and the window are destroyed at the end
  // of the scope.
  platform::InstallForms(nullptr);
}

}  // namespace
