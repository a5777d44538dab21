// What a frame costs, piece by piece. Run: build/release/bench/glow-orbs-bench
// It runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise:
// QT_QPA_PLATFORM=xcb with DISPLAY set measures the window on an X server.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/WindowDesign.h"
#include "app/frmMain.h"
#include "app/mdlFPS.h"
#include "app/mdlMain.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/qt/QtForms.h"
#include "platform/qt/StartUp.h"
#include "render/CastFast.h"
#include "render/CastPlain.h"
#include "render/MainState.h"
#include "render/PixelBuffer.h"
#include "render/RayTable.h"
#include "render/RenderWindow.h"
#include "render/Surface.h"
#include "scene/BuiltInScene.h"
#include "scene/Orbit.h"

namespace {

constexpr int kOrbitFrames = 51;  // about one revolution of every sphere
constexpr int kWidth = design::kPictureWidth;
constexpr int kHeight = design::kPictureHeight;

const std::vector<SphereTable>& Orbit() {
  static const std::vector<SphereTable> frames = [] {
    std::vector<SphereTable> all;
    SphereTable spheres = kBuiltInSpheres;
    for (int f = 0; f < kOrbitFrames; ++f) {
      OrbitStep(spheres);
      all.push_back(spheres);
    }
    return all;
  }();
  return frames;
}

const RayTable& Table() {
  static const RayTable table = BuildRayTable();
  return table;
}

// Two successive frames of the orbit, cast into buffers of the drawing
// area's size, so that every copy changes what a real frame changes.
const std::array<PixelBuffer, 2>& TwoFrames() {
  static const std::array<PixelBuffer, 2> frames = [] {
    std::array<PixelBuffer, 2> both{CreatePixelBuffer(kWidth, kHeight),
                                    CreatePixelBuffer(kWidth, kHeight)};
    Ray camera{kCameraPosition, {}};
    for (std::size_t f = 0; f < 2; ++f)
      CastFramePlain(Table(), camera, both[f], Orbit()[f], 2, kBuiltInLight);
    return both;
  }();
  return frames;
}

void BM_BuildRayTable(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BuildRayTable());
}
BENCHMARK(BM_BuildRayTable)->Unit(benchmark::kMillisecond);

// Casts the orbit's frames in turn with `cast`; false if a frame was cast
// other than `expected` says (a Highway target bit, kCastPlainly; any: -1).
template <class Cast>
bool CastEachOf(Cast cast, Ray& camera, PixelBuffer& buffer, std::int64_t expected = -1) {
  bool asExpected = true;
  for (const SphereTable& spheres : Orbit()) {
    if constexpr (std::is_void_v<decltype(cast(Table(), camera, buffer, spheres, 2,
                                               kBuiltInLight))>) {
      cast(Table(), camera, buffer, spheres, 2, kBuiltInLight);
    } else {
      const std::int64_t by = cast(Table(), camera, buffer, spheres, 2, kBuiltInLight);
      asExpected &= expected < 0 || by == expected;
    }
  }
  return asExpected;
}

template <class Cast>
void CastOrbit(benchmark::State& state, Cast cast, std::int64_t expected = -1) {
  PixelBuffer buffer = CreatePixelBuffer(kWidth, kHeight);
  Ray camera{kCameraPosition, {}};
  bool asExpected = true;
  for (auto _ : state) {
    asExpected &= CastEachOf(cast, camera, buffer, expected);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kOrbitFrames);  // frames
  state.counters["us/frame"] = benchmark::Counter(
      double(state.iterations() * kOrbitFrames),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  if (!asExpected) state.SkipWithError("the fast cast ran on another instruction set");
}

void BM_CastPlain(benchmark::State& state) { CastOrbit(state, &CastFramePlain); }
BENCHMARK(BM_CastPlain)->Unit(benchmark::kMillisecond);

void BM_CastFast(benchmark::State& state) { CastOrbit(state, &CastFrameFast); }
BENCHMARK(BM_CastFast)->Unit(benchmark::kMillisecond);

// The fast cast held to one of the instruction sets it was built for, as if
// the CPU had no better one: BM_CastFast/AVX2, BM_CastFast/AVX3, ... for each
// that this CPU runs (registered in main).
void CastFastOn(benchmark::State& state, std::int64_t target) {
  hwy::SetSupportedTargetsForTest(target);
  CastOrbit(state, &CastFrameFast, target);
  hwy::SetSupportedTargetsForTest(0);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The plain cast against the fast cast held to one instruction set, orbit
// after orbit in turn within one body, so that both see the same clock and
// the same neighbours on a shared machine: the times separately, a few
// milliseconds apart, drift with those; their ratio does not. Counters: the
// median of the per-orbit ratios, and each cast's median time a frame.
void CastRatioOn(benchmark::State& state, std::int64_t target) {
  PixelBuffer buffer = CreatePixelBuffer(kWidth, kHeight);
  Ray camera{kCameraPosition, {}};
  std::vector<double> plain, fast, ratio;
  bool asExpected = true;
  auto timeOrbit = [&](auto cast) {
    const auto start = std::chrono::steady_clock::now();
    asExpected &= CastEachOf(cast, camera, buffer, target);
    benchmark::ClobberMemory();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
               .count() /
           kOrbitFrames;
  };
  for (auto _ : state) {
    plain.push_back(timeOrbit(&CastFramePlain));
    hwy::SetSupportedTargetsForTest(target);
    fast.push_back(timeOrbit(&CastFrameFast));
    hwy::SetSupportedTargetsForTest(0);
    ratio.push_back(plain.back() / fast.back());
  }
  if (!asExpected) {
    state.SkipWithError("the fast cast ran on another instruction set");
    return;
  }
  state.counters["ratio"] = Median(ratio);
  state.counters["plain_us"] = Median(plain);
  state.counters["fast_us"] = Median(fast);
}

void RegisterCastFastOnEachTarget() {
  for (std::int64_t rest = FastCastTargetsBuilt(); rest != 0; rest &= rest - 1) {
    const std::int64_t target = rest & -rest;
    if ((hwy::SupportedTargets() & target) == 0) continue;
    benchmark::RegisterBenchmark((std::string("BM_CastFast/") + CastTargetName(target)).c_str(),
                                 CastFastOn, target)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        (std::string("BM_CastPlainOverFast/") + CastTargetName(target)).c_str(), CastRatioOn,
        target)
        ->Unit(benchmark::kMillisecond);
  }
}

// The renderer's first 5000 frames, as a user runs it (start-up, ray table,
// every frame presented into memory), against the plain cast of the same
// 5000 frames alone.
constexpr int kRendererFrames = 5000;

void BM_Renderer5000Frames(benchmark::State& state) {
  const QStringList arguments{"--frames", QString::number(kRendererFrames), "--raw", "/dev/null"};
  for (auto _ : state) {
    if (QProcess::execute(QStringLiteral(GLOW_RENDER_PATH), arguments) != 0) {
      state.SkipWithError("glow-orbs-render failed");
      return;
    }
  }
}
BENCHMARK(BM_Renderer5000Frames)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CastPlain5000Frames(benchmark::State& state) {
  std::vector<SphereTable> frames;
  SphereTable spheres = kBuiltInSpheres;
  for (int f = 0; f < kRendererFrames; ++f) {
    OrbitStep(spheres);
    frames.push_back(spheres);
  }
  PixelBuffer buffer = CreatePixelBuffer(kWidth, kHeight);
  Ray camera{kCameraPosition, {}};
  for (auto _ : state) {
    for (const SphereTable& frame : frames)
      CastFramePlain(Table(), camera, buffer, frame, 2, kBuiltInLight);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CastPlain5000Frames)->Unit(benchmark::kMillisecond)->Iterations(1);

// The real window, set up as the program sets up: on Qt's offscreen platform,
// or on the display QT_QPA_PLATFORM names.
struct BenchWindow {
  BenchWindow() : forms(window) {
    platform::InstallForms(&forms);
    window.Show();
    platform::DoEvents();
    SetUpFrameLoop(spheres);
  }
  ~BenchWindow() { platform::InstallForms(nullptr); }
  BenchWindow(const BenchWindow&) = delete;
  BenchWindow& operator=(const BenchWindow&) = delete;
  frmMain window;
  platform::QtForms forms;
  SphereTable spheres{};
};

// Made once by the first benchmark that needs it, and destroyed in main while
// the QApplication still exists: a static would outlive it.
std::unique_ptr<BenchWindow> g_window;

BenchWindow& Window() {
  if (!g_window) g_window = std::make_unique<BenchWindow>();
  return *g_window;
}

// For as long as it lives, the pixel buffer takes turns with two successive
// frames, swapped in rather than copied, so that each presentation shows
// what a real frame changes.
class FramesInTurn {
 public:
  FramesInTurn() : kept_(TwoFrames()[0].pixels), other_(TwoFrames()[1].pixels) {
    std::swap(mdlMain::PixelBuffer.pixels, kept_);
  }
  ~FramesInTurn() { mdlMain::PixelBuffer.pixels = std::move(kept_); }
  FramesInTurn(const FramesInTurn&) = delete;
  FramesInTurn& operator=(const FramesInTurn&) = delete;
  void Next() { std::swap(mdlMain::PixelBuffer.pixels, other_); }

 private:
  std::vector<PixelQuad> kept_;  // the first frame, then what the buffer held
  std::vector<PixelQuad> other_;
};

// Copy and repaint, frame after frame.
void BM_PresentFrame(benchmark::State& state) {
  Window();
  FramesInTurn frames;
  for (auto _ : state) {
    PresentFrame();
    frames.Next();
  }
}
BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMicrosecond);

// The copy into the drawing area's bitmap alone, without the repaint,
// frame after frame.
void BM_SetDIBits(benchmark::State& state) {
  Window();
  const auto& frames = TwoFrames();
  std::size_t f = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::SetDIBits(
        mdlMain::SurfaceDC, mdlMain::SurfaceBitmap, 0,
        static_cast<std::uint32_t>(mdlMain::SurfaceHeader.biHeight), frames[f].pixels.data(),
        &mdlMain::SurfaceHeader, platform::DIB_RGB_COLORS));
    f ^= 1;
  }
  platform::TakeChangedArea(mdlMain::SurfaceBitmap);
}
BENCHMARK(BM_SetDIBits)->Unit(benchmark::kMicrosecond);

// What SetDIBits is measured against: a bare copy of the whole buffer.
void BM_MemcpyWholeBuffer(benchmark::State& state) {
  const auto& frames = TwoFrames();
  std::vector<PixelQuad> target(frames[0].pixels.size());
  std::size_t f = 0;
  for (auto _ : state) {
    std::memcpy(target.data(), frames[f].pixels.data(), target.size() * sizeof(PixelQuad));
    benchmark::ClobberMemory();
    f ^= 1;
  }
}
BENCHMARK(BM_MemcpyWholeBuffer)->Unit(benchmark::kMicrosecond);

// SetDIBits against the bare copy, a batch of each in turn within one body,
// for the reason the casts are compared so: their ratio holds still on a
// shared machine while each time alone drifts. Counters: the median of the
// per-batch ratios, and each one's median time a frame.
void BM_SetDIBitsOverMemcpy(benchmark::State& state) {
  Window();
  const auto& frames = TwoFrames();
  std::vector<PixelQuad> target(frames[0].pixels.size());
  constexpr int kBatch = 64;
  std::vector<double> copy, set, ratio;
  auto timeBatch = [](auto call) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) call(static_cast<std::size_t>(i & 1));
    benchmark::ClobberMemory();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
               .count() /
           kBatch;
  };
  for (auto _ : state) {
    set.push_back(timeBatch([&](std::size_t f) {
      benchmark::DoNotOptimize(platform::SetDIBits(
          mdlMain::SurfaceDC, mdlMain::SurfaceBitmap, 0,
          static_cast<std::uint32_t>(mdlMain::SurfaceHeader.biHeight), frames[f].pixels.data(),
          &mdlMain::SurfaceHeader, platform::DIB_RGB_COLORS));
    }));
    copy.push_back(timeBatch([&](std::size_t f) {
      std::memcpy(target.data(), frames[f].pixels.data(), target.size() * sizeof(PixelQuad));
    }));
    ratio.push_back(set.back() / copy.back());
  }
  platform::TakeChangedArea(mdlMain::SurfaceBitmap);
  state.counters["ratio"] = Median(ratio);
  state.counters["setdibits_us"] = Median(set);
  state.counters["memcpy_us"] = Median(copy);
}
BENCHMARK(BM_SetDIBitsOverMemcpy)->Unit(benchmark::kMicrosecond);

// One whole frame of the loop: orbit, cast, present, caption, event pump.
void BM_WholeFrame(benchmark::State& state) {
  BenchWindow& w = Window();
  for (auto _ : state) RunFrameStep(w.spheres);
}
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMicrosecond);

// The same frame with the cast left out: what presentation, caption and the
// event pump cost alone.
void BM_WholeFrameWithoutCast(benchmark::State& state) {
  BenchWindow& w = Window();
  FramesInTurn frames;
  for (auto _ : state) {
    OrbitStep(w.spheres);
    PresentFrame();
    platform::Forms().SetMainCaption(FrameRateCaption(FramesPerSecond()));
    platform::DoEvents();
    frames.Next();
  }
}
BENCHMARK(BM_WholeFrameWithoutCast)->Unit(benchmark::kMicrosecond);

// What the window's presentation is measured against: a loop that puts the
// whole drawing area on the screen every frame, as a straightforward
// presentation would: the whole buffer copied into the bitmap (reserved byte
// set), the whole area repainted at once, the title set once a second, the
// event pump. No cast: the buffer takes turns with two finished frames.
void BM_ReferenceWholeAreaFrame(benchmark::State& state) {
  BenchWindow& w = Window();
  QImage* bitmap = platform::BitmapFromHandle(mdlMain::SurfaceBitmap);
  const auto& frames = TwoFrames();
  const auto rows = static_cast<std::size_t>(bitmap->height());
  const auto columns = static_cast<std::size_t>(bitmap->width());
  QElapsedTimer second;
  second.start();
  long frame = 0;
  for (auto _ : state) {
    const PixelQuad* from = frames[static_cast<std::size_t>(frame & 1)].pixels.data();
    for (std::size_t y = 0; y < rows; ++y) {
      auto* to = reinterpret_cast<std::uint32_t*>(bitmap->scanLine(static_cast<int>(rows - 1 - y)));
      const auto* row = reinterpret_cast<const std::uint32_t*>(from + y * columns);
      for (std::size_t x = 0; x < columns; ++x) to[x] = row[x] | 0xff000000u;
    }
    w.window.picRay.repaint();
    ++frame;
    if (second.elapsed() >= 1000) {
      w.window.setWindowTitle(QStringLiteral("GlowOrbs :: %1fps").arg(frame));
      second.restart();
    }
    QCoreApplication::processEvents();
  }
  platform::TakeChangedArea(mdlMain::SurfaceBitmap);
}
BENCHMARK(BM_ReferenceWholeAreaFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::ChooseWindowSystemOptions();
  QApplication application(argc, argv);
  // Qt took the locale from the environment; the benchmark library reads and
  // writes its numbers through the C library, in the C form.
  std::setlocale(LC_NUMERIC, "C");
  RegisterCastFastOnEachTarget();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_window.reset();
  return 0;
}
