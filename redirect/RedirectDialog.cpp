#include "redirect/RedirectDialog.h"

#include "engine/Device.h"
#include "ui/Look.h"

namespace zepo {

RedirectDialogUi buildRedirectDialog(engine::GameObject& parent) {
  LookBuilder b{parent.device()};
  RedirectDialogUi ui;

  // Beside the Play button, across from its hint arrow.
  auto& loader = b.spinner("RedirectLoader", &parent, {-300, -60, 0});
  loader.setActive(false);
  ui.loader = loader.ref();

  // The layer covers the screen so taps do not reach what lies behind.
  auto& layer = b.dialog("RedirectDialog", &parent, "", {1000, 560});
  auto& dlg = *layer.find("dlg");
  ui.messageText = b.plainText("message", &dlg, "", {0, 90, 0}, {880, 260}, 40).getRef<engine::Text>();
  ui.downloadButton =
      b.button("downloadButton", &dlg, "Download", {200, -170, 0}, {340, 120}, {}, sprites::kGreenButton).ref();
  ui.downloadLaterButton =
      b.button("downloadLaterButton", &dlg, "Later", {-200, -170, 0}, {340, 120}, {}, sprites::kGreyButton).ref();
  ui.dialog = layer.ref();
  return ui;
}

}  // namespace zepo
