#include "redirect/RedirectDialog.h"

#include "engine/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"

namespace zepo {
namespace {

engine::GameObject& makeButton(engine::Device& d, engine::GameObject& parent, const char* name, const char* label,
                               engine::Vec3 pos, engine::Color color) {
  auto& b = d.create(name, &parent);
  b.setLocalPosition(pos);
  b.setSize({320, 110});
  b.addComponent<engine::Image>("", color);
  b.addComponent<engine::Button>();
  auto& l = d.create("label", &b);
  l.setSize({320, 110});
  l.addComponent<engine::Text>(label, 40);
  return b;
}

}  // namespace

RedirectDialogUi buildRedirectDialog(engine::GameObject& parent) {
  engine::Device& d = parent.device();
  RedirectDialogUi ui;

  auto& loader = d.create("RedirectLoader", &parent);
  loader.setSize({120, 120});
  loader.addComponent<engine::Image>("", engine::Color{1, 1, 1, 0.8f}, false);
  loader.setActive(false);
  ui.loader = loader.ref();

  // The layer covers the screen so taps do not reach what lies behind.
  auto& layer = d.create("RedirectDialog", &parent);
  layer.setSize({engine::kCanvasWidth, engine::kCanvasHeight});
  layer.addComponent<engine::Image>("", engine::Color{0, 0, 0, 0.6f});
  auto& dlg = d.create("dlg", &layer);
  dlg.setSize({1000, 560});
  dlg.addComponent<engine::Image>("", engine::Color{0.12f, 0.14f, 0.22f, 1});
  auto& msg = d.create("message", &dlg);
  msg.setLocalPosition({0, 90, 0});
  msg.setSize({900, 260});
  msg.addComponent<engine::Text>("", 40);
  ui.messageText = msg.getRef<engine::Text>();
  ui.downloadButton =
      makeButton(d, dlg, "downloadButton", "Download", {200, -180, 0}, engine::Color{0.2f, 0.6f, 0.25f, 1}).ref();
  ui.downloadLaterButton =
      makeButton(d, dlg, "downloadLaterButton", "Later", {-200, -180, 0}, engine::Color{0.4f, 0.4f, 0.45f, 1}).ref();
  layer.setActive(false);
  ui.dialog = layer.ref();
  return ui;
}

}  // namespace zepo
