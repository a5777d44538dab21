#include "app/frmMain.h"

#include "app/WindowDesign.h"
#include "app/WindowIcon.h"
#include "app/mdlMain.h"
#include "platform/Checked.h"
#include "platform/Forms.h"
#include "render/MainState.h"

namespace {
QRect Placed(const design::Rectangle& r) { return {r.left, r.top, r.width, r.height}; }
}  // namespace

frmMain::frmMain()
    : scrlLightVer(Qt::Vertical, this, Placed(design::kVerticalBar), -design::kLightRange,
                   design::kLightRange),
      scrlLightHor(Qt::Horizontal, this, Placed(design::kHorizontalBar), -design::kLightRange,
                   design::kLightRange),
      picRay(this, Placed(design::kPicture)) {
  SetCaption(QStringLiteral("GlowOrbs"));
  SetClientSize(design::kClientWidth, design::kClientHeight);
  setWindowIcon(BoltIcon());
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
