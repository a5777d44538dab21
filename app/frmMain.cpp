#include "app/frmMain.h"

#include "app/mdlMain.h"
#include "platform/Checked.h"
#include "platform/Forms.h"
#include "platform/qt/WindowIcon.h"
#include "scene/SceneState.h"

namespace {
constexpr int kLightMin = -600;
constexpr int kLightMax = 600;
}  // namespace

frmMain::frmMain()
    : scrlLightVer(Qt::Vertical, this, QRect(476, 4, 14, 438), kLightMin, kLightMax),
      scrlLightHor(Qt::Horizontal, this, QRect(2, 444, 471, 14), kLightMin, kLightMax),
      picRay(this, QRect(3, 1, 464, 435)) {
  SetCaption(QStringLiteral("GlowOrbs"));
  SetClientSize(492, 459);
  setWindowIcon(platform::BoltIcon());
  picRay.setFocusPolicy(Qt::StrongFocus);
  setTabOrder(&picRay, &scrlLightHor);
  setTabOrder(&scrlLightHor, &scrlLightVer);
  scrlLightHor.OnChange([this] { scrlLightHor_Change(); });
  scrlLightVer.OnChange([this] { scrlLightVer_Change(); });
}

void frmMain::Load() {
  Show();
  // Let the window and its controls paint before the set-up begins.
  platform::DoEvents();
  RunFrameLoop();
}

void frmMain::Unload(std::int16_t&) { platform::UnloadAndEnd(*this); }

void frmMain::scrlLightHor_Change() { mdlMain::Light.x = float(scrlLightHor.Value()); }

void frmMain::scrlLightVer_Change() {
  // The bar's value grows downwards and world y upwards. Negated as an integer,
  // so a bar back at 0 gives +0.0.
  mdlMain::Light.y = float(platform::CheckedNeg(scrlLightVer.Value()));
}
