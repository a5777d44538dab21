#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/frmMain.h"
#include "app/mdlMain.h"
#include "platform/gdi/Gdi.h"
#include "platform/qt/QtForms.h"
#include "render/MainState.h"
#include "render/PixelQuad.h"
#include "scene/BuiltInScene.h"
#include "tests/support/ModuleState.h"

namespace {

// Where a part of a scroll bar is, as its style draws it.
QRect PartOf(QScrollBar& bar, QStyle::SubControl part) {
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.orientation = bar.orientation();
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = bar.sliderPosition();
  option.sliderValue = bar.value();
  option.singleStep = bar.singleStep();
  option.pageStep = bar.pageStep();
  option.upsideDown = bar.invertedAppearance();
  if (bar.orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
  return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
}

// The next widget in the focus chain that Tab stops at.
QWidget* NextByTab(QWidget* widget) {
  QWidget* next = widget->nextInFocusChain();
  while (next != widget && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
  return next;
}

class Window : public ModuleStateAtStart<> {
 protected:
  Window() {
    mdlMain::Light = kBuiltInLight;
    window_.Show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  frmMain window_;
};

TEST_F(Window, MatchesItsDesign) {
  struct Placement {
    const char* name;
    QWidget* widget;
    QRect geometry;
  };
  const Placement placements[] = {
      {"picRay", &window_.picRay, {3, 1, 464, 435}},
      {"scrlLightVer", &window_.scrlLightVer, {476, 4, 14, 438}},
      {"scrlLightHor", &window_.scrlLightHor, {2, 444, 471, 14}},
  };
  for (const Placement& p : placements) EXPECT_EQ(p.widget->geometry(), p.geometry) << p.name;
  EXPECT_EQ(window_.size(), QSize(492, 459));
  EXPECT_EQ(window_.windowTitle(), "GlowOrbs");
  EXPECT_EQ(window_.picRay.ScaleWidth(), 464.0f);
  EXPECT_EQ(window_.picRay.ScaleHeight(), 435.0f);

  for (platform::ScrollBar* bar : {&window_.scrlLightVer, &window_.scrlLightHor}) {
    EXPECT_EQ(bar->minimum(), -600);
    EXPECT_EQ(bar->maximum(), 600);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->singleStep(), 1);
    EXPECT_EQ(bar->pageStep(), 1);
    EXPECT_FALSE(bar->invertedAppearance());
  }
  EXPECT_EQ(window_.scrlLightVer.orientation(), Qt::Vertical);
  EXPECT_EQ(window_.scrlLightHor.orientation(), Qt::Horizontal);

  // Tab goes round picRay, scrlLightHor, scrlLightVer.
  EXPECT_EQ(NextByTab(&window_.picRay), &window_.scrlLightHor);
  EXPECT_EQ(NextByTab(&window_.scrlLightHor), &window_.scrlLightVer);
  EXPECT_EQ(NextByTab(&window_.scrlLightVer), &window_.picRay);

  const QList<QSize> sizes = window_.windowIcon().availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
}

TEST_F(Window, CannotBeResizedMinimisedOrMaximised) {
  const Qt::WindowFlags flags = window_.windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_EQ(window_.minimumSize(), window_.maximumSize());
  window_.resize(700, 600);
  QApplication::processEvents();
  EXPECT_EQ(window_.size(), QSize(492, 459));
}

TEST_F(Window, ArrowClickCommitsTheHorizontalValue) {
  QScrollBar& bar = window_.scrlLightHor;
  QTest::mouseClick(&bar, Qt::LeftButton, {}, PartOf(bar, QStyle::SC_ScrollBarAddLine).center());
  EXPECT_EQ(bar.value(), 1);
  EXPECT_EQ(mdlMain::Light.x, 1.0f);
  EXPECT_EQ(mdlMain::Light.y, 100.0f);  // the other bar has not changed yet
  EXPECT_EQ(mdlMain::Light.z, -400.0f);
  QTest::mouseClick(&bar, Qt::LeftButton, {}, PartOf(bar, QStyle::SC_ScrollBarSubPage).center());
  EXPECT_EQ(mdlMain::Light.x, 0.0f);
}

TEST_F(Window, DraggingMovesNothingUntilTheThumbIsReleased) {
  QScrollBar& bar = window_.scrlLightHor;
  const QPoint grip = PartOf(bar, QStyle::SC_ScrollBarSlider).center();
  QTest::mousePress(&bar, Qt::LeftButton, {}, grip);
  QTest::mouseMove(&bar, grip + QPoint(60, 0));
  QTest::mouseMove(&bar, grip + QPoint(120, 0));
  EXPECT_GT(bar.sliderPosition(), 0);
  EXPECT_EQ(bar.value(), 0);
  EXPECT_EQ(mdlMain::Light.x, 100.0f);
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, grip + QPoint(120, 0));
  EXPECT_GT(bar.value(), 0);
  EXPECT_EQ(mdlMain::Light.x, float(bar.value()));
}

TEST_F(Window, VerticalBarMovesTheLightUpsideDown) {
  QScrollBar& bar = window_.scrlLightVer;
  bar.setFocus();
  QTest::keyClick(&bar, Qt::Key_Home);
  EXPECT_EQ(bar.value(), -600);
  EXPECT_EQ(mdlMain::Light.y, 600.0f);
  QTest::keyClick(&bar, Qt::Key_End);
  EXPECT_EQ(mdlMain::Light.y, -600.0f);
  bar.setValue(1);
  EXPECT_EQ(mdlMain::Light.y, -1.0f);
  QTest::keyClick(&bar, Qt::Key_Up);
  EXPECT_EQ(bar.value(), 0);
  EXPECT_EQ(mdlMain::Light.y, 0.0f);
  EXPECT_FALSE(std::signbit(mdlMain::Light.y));
  EXPECT_EQ(mdlMain::Light.x, 100.0f);
}

struct KeyCase {
  Qt::Key key;
  int value;  // from 100, with single and page steps of 1
};

// Every key on each bar, from a middle value: Left and Up towards -600, Right
// and Down towards +600, whichever way the bar lies, as a desktop's own
// scroll bars do; Home and End to the ends.
TEST_F(Window, KeysMoveEachBarAndTheLightTheWayTheyPoint) {
  const KeyCase keys[] = {
      {Qt::Key_Left, 99},   {Qt::Key_Right, 101},    {Qt::Key_Up, 99},     {Qt::Key_Down, 101},
      {Qt::Key_PageUp, 99}, {Qt::Key_PageDown, 101}, {Qt::Key_Home, -600}, {Qt::Key_End, 600},
  };
  for (platform::ScrollBar* bar : {&window_.scrlLightHor, &window_.scrlLightVer}) {
    const bool horizontal = bar == &window_.scrlLightHor;
    for (const KeyCase& c : keys) {
      SCOPED_TRACE(testing::Message() << (horizontal ? "horizontal " : "vertical ")
                                      << QKeySequence(c.key).toString().toStdString());
      bar->setValue(100);
      mdlMain::Light = kBuiltInLight;
      bar->setFocus();
      QTest::keyClick(bar, c.key);
      EXPECT_EQ(bar->value(), c.value);
      // The horizontal bar is the light's x; the vertical one its y, upside down.
      EXPECT_EQ(mdlMain::Light.x, horizontal ? float(c.value) : kBuiltInLight.x);
      EXPECT_EQ(mdlMain::Light.y, horizontal ? kBuiltInLight.y : float(-c.value));
    }
  }
}

// A right click on a bar opens nothing that would hold the frame loop: frames
// keep coming while the click is handled and after it.
TEST_F(Window, ARightClickOnABarDoesNotStopTheFrames) {
  platform::QtForms forms(window_);
  platform::InstallForms(&forms);
  SphereTable spheres{};
  SetUpFrameLoop(spheres);
  for (platform::ScrollBar* bar : {&window_.scrlLightHor, &window_.scrlLightVer}) {
    SCOPED_TRACE(bar == &window_.scrlLightHor ? "horizontal" : "vertical");
    long frames = 0, atClick = -1, atCheck = -1;
    bool popup = false;
    // The click comes from inside the frame loop's event pump, as a user's
    // would; a check a little later sees how far the frames have come, and
    // closes any menu that a click opened, so that the test cannot hang.
    QTimer::singleShot(0, bar, [&] {
      atClick = frames;
      // Through the window, as the window system delivers it: that is where
      // Qt makes a context-menu request of a right click.
      QTest::mouseClick(window_.windowHandle(), Qt::RightButton, {},
                        bar->mapTo(&window_, PartOf(*bar, QStyle::SC_ScrollBarAddPage).center()));
    });
    QTimer::singleShot(300, bar, [&] {
      atCheck = frames;
      if (QWidget* menu = QApplication::activePopupWidget()) {
        popup = true;
        menu->close();
      }
    });
    QElapsedTimer elapsed;
    elapsed.start();
    while (atCheck < 0 && elapsed.elapsed() < 5000) {
      RunFrameStep(spheres);
      ++frames;
    }
    EXPECT_FALSE(popup) << "a right click opened a menu";
    ASSERT_GE(atClick, 0);
    EXPECT_GT(atCheck, atClick + 10) << "no frames were made while the click was handled";
    EXPECT_EQ(bar->value(), 0) << "a right click changed the value";
  }
  platform::InstallForms(nullptr);
}

TEST_F(Window, TheDrawingAreaShowsItsBitmapUpright) {
  std::vector<PixelQuad> rows(464 * 435, PixelQuad{0, 0, 0, 0});
  rows[0] = {255, 0, 0, 0};                // buffer (0, 0): blue, bottom-left
  rows[240 * 464 + 320] = {0, 0, 255, 0};  // buffer (320, 240): red
  platform::BitmapInfoHeader header{40, 464, 435, 1, 32, 0, 464 * 435 * 4, 0, 0, 0, 0};
  ASSERT_EQ(platform::SetDIBits(window_.picRay.hDC(), window_.picRay.ImageHandle(), 0, 435,
                                rows.data(), &header, 0),
            435);
  window_.picRay.Refresh();
  const QImage shown = window_.picRay.grab().toImage();
  EXPECT_EQ(shown.pixel(0, 434), qRgb(0, 0, 255));
  EXPECT_EQ(shown.pixel(320, 194), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(200, 200), qRgb(0, 0, 0));
}

// Records the areas a widget is asked to paint.
class PaintRecorder final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) areas.push_back(static_cast<QPaintEvent*>(event)->rect());
    return false;
  }
  std::vector<QRect> areas;
};

// Refresh sends the screen just what the copy changed, and nothing when
// nothing changed; what the screen shows is still the whole bitmap.
TEST_F(Window, RefreshRepaintsExactlyWhatChanged) {
  std::vector<PixelQuad> rows(464 * 435, PixelQuad{0, 0, 0, 0});
  platform::BitmapInfoHeader header{40, 464, 435, 1, 32, 0, 464 * 435 * 4, 0, 0, 0, 0};
  platform::PictureBox& area = window_.picRay;
  auto present = [&] {
    platform::SetDIBits(area.hDC(), area.ImageHandle(), 0, 435, rows.data(), &header, 0);
    area.Refresh();
  };
  present();  // from the window's background to black: all of it
  PaintRecorder recorder;
  area.installEventFilter(&recorder);

  present();
  EXPECT_TRUE(recorder.areas.empty()) << "an unchanged frame was painted";

  rows[0] = {255, 255, 255, 0};  // buffer (0, 0): the drawing area's bottom-left pixel
  present();
  ASSERT_EQ(recorder.areas.size(), 1u);
  EXPECT_EQ(recorder.areas[0], QRect(0, 434, 1, 1));

  rows[0] = {0, 0, 0, 0};
  rows[300 * 464 + 260] = {0, 0, 200, 0};
  rows[160 * 464 + 390] = {0, 200, 0, 0};
  recorder.areas.clear();
  present();
  ASSERT_EQ(recorder.areas.size(), 1u);
  EXPECT_EQ(recorder.areas[0], QRect(QPoint(0, 134), QPoint(390, 434)));

  // The window's own pixels on the screen, as its backing store holds them.
  const QImage screen = QGuiApplication::primaryScreen()
                            ->grabWindow(window_.winId())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(screen.isNull());
  EXPECT_EQ(screen.copy(QRect(area.pos(), area.size())), area.Image());
  area.removeEventFilter(&recorder);
}

TEST_F(Window, ClosingEndsTheProcessAtOnceAndQuietly) {
  EXPECT_EXIT(window_.close(), testing::ExitedWithCode(0), "^$");
}

// The real event pump, but a window that ends the test if the frame loop's
// set-up ever reaches it.
class SetUpTripwire final : public platform::FormsRunTime {
 public:
  explicit SetUpTripwire(platform::Form& form) : real_(form) {}
  platform::DrawingArea& MainDrawingArea() override {
    std::fputs("set-up ran\n", stderr);
    std::_Exit(3);
  }
  void SetMainCaption(const std::string&) override {}
  void DoEvents() override { real_.DoEvents(); }

 private:
  platform::QtForms real_;
};

class WindowLoad : public ModuleStateAtStart<> {};

TEST_F(WindowLoad, ClosingInTheFirstEventPumpEndsBeforeSetUp) {
  EXPECT_EXIT(
      {
        frmMain window;
        SetUpTripwire tripwire(window);
        platform::InstallForms(&tripwire);
        // The user's close request is already waiting when Load pumps events.
        QCoreApplication::postEvent(&window, new QCloseEvent);
        window.Load();
      },
      testing::ExitedWithCode(0), "^$");
}

}  // namespace
