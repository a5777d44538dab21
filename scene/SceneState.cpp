#include "scene/SceneState.h"

namespace mdlMain {

Vector3 Light{};
Ray CameraRay{};

}  // namespace mdlMain
