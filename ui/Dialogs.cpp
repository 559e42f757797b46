/*
 * Shows and hides dialogs by scaling a panel with tweens. Each call first kills the tweens running
 * on that panel, so the latest call wins.
 */
#include "ui/Dialogs.h"

#include "engine/Device.h"

namespace zepo {

namespace {
// A layer without a "dlg" child is scaled itself.
engine::GameObject& panelOf(engine::GameObject& layer) {
  engine::GameObject* p = layer.find("dlg");
  return p ? *p : layer;
}
}  // namespace

void showDlg(engine::GameObject& layer, float seconds) {
  layer.setActive(true);
  auto& panel = panelOf(layer);
  // A show that overtakes a running hide must not be switched off by it.
  layer.device().tweens().killTweensOf(panel);
  layer.device().tweens().scale(panel, engine::Vec3::one(), seconds);
}

void hideDlg(engine::GameObject& layer, float seconds, std::function<void()> then) {
  auto& panel = panelOf(layer);
  layer.device().tweens().killTweensOf(panel);
  // The tween ends later, when the layer may be gone, so it is looked up again through the ref.
  engine::ObjRef ref = layer.ref();
  layer.device().tweens().scale(panel, engine::Vec3::zero(), seconds).onComplete([ref, then = std::move(then)] {
    if (then) {
      then();
    } else if (auto* l = ref.get()) {
      l->setActive(false);
    }
  });
}

}  // namespace zepo
