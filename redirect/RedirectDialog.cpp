#include "redirect/RedirectDialog.h"

#include "engine/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"

namespace zepo {
namespace {

engine::GameObject& makeButton(engine::LayoutBuilder& b, engine::GameObject& parent, const char* name,
                               const char* label, engine::Vec3 pos, engine::Color color) {
  auto& o = b.image(name, &parent, "", pos, {320, 110}, true, color);
  o.addComponent<engine::Button>();
  b.text("label", &o, label, {}, {320, 110}, 40);
  return o;
}

}  // namespace

RedirectDialogUi buildRedirectDialog(engine::GameObject& parent) {
  engine::LayoutBuilder b{parent.device()};
  RedirectDialogUi ui;

  auto& loader = b.image("RedirectLoader", &parent, "", {}, {120, 120}, false, engine::Color{1, 1, 1, 0.8f});
  loader.setActive(false);
  ui.loader = loader.ref();

  // The layer covers the screen so taps do not reach what lies behind.
  auto& layer = b.image("RedirectDialog", &parent, "", {}, {engine::kCanvasWidth, engine::kCanvasHeight}, true,
                        engine::Color{0, 0, 0, 0.6f});
  auto& dlg = b.image("dlg", &layer, "", {}, {1000, 560}, true, engine::Color{0.12f, 0.14f, 0.22f, 1});
  ui.messageText = b.plainText("message", &dlg, "", {0, 90, 0}, {900, 260}, 40).getRef<engine::Text>();
  ui.downloadButton =
      makeButton(b, dlg, "downloadButton", "Download", {200, -180, 0}, engine::Color{0.2f, 0.6f, 0.25f, 1}).ref();
  ui.downloadLaterButton =
      makeButton(b, dlg, "downloadLaterButton", "Later", {-200, -180, 0}, engine::Color{0.4f, 0.4f, 0.45f, 1}).ref();
  layer.setActive(false);
  ui.dialog = layer.ref();
  return ui;
}

}  // namespace zepo
