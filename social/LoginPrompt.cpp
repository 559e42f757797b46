/*
 * Shows the login code and the address to enter it at in one dialog, built on the first show and
 * reused after that. The cancel button and the back key end in the same click handler, which calls
 * the callback given to the latest show. hide drops that callback and deactivates the layer, so a
 * hidden dialog holds nothing left to cancel.
 */
#include "social/LoginPrompt.h"

#include "engine/Utf8.h"
#include "engine/ui/Button.h"
#include "engine/ui/DialogStack.h"
#include "ui/Look.h"

namespace zepo {

void DialogLoginPrompt::build() {
  LookBuilder b{mDevice};
  auto& layer = b.dialog("FBLoginDialog", nullptr, "Log in with Facebook", {1100, 620});
  mDevice.makePersistent(layer);
  // Outside any screen root, so it carries the canvas scale itself.
  layer.setLocalScale({engine::kCanvasScale, engine::kCanvasScale, 1});
  auto& dlg = *layer.find("dlg");

  mAddress = b.text("address", &dlg, "", {0, 110, 0}, {1000, 100}, 34).getRef<engine::Text>();
  mAddress->mode = engine::TextMode::Plain;  // server text, shown as it is
  mCode = b.text("code", &dlg, "", {0, -20, 0}, {1000, 120}, 80).getRef<engine::Text>();
  mCode->bold = true;
  mCode->mode = engine::TextMode::Plain;

  b.button("cancelButton", &dlg, "Cancel", {0, -210, 0}, {340, 120}, [this] {
    // Moved out and cleared before the call, so a second click finds nothing to run, and the
    // callback may itself call hide or show without destroying the function being executed.
    auto cb = std::move(mOnCancel);
    mOnCancel = nullptr;
    if (cb) cb();
  }, sprites::kGreyButton);
  mLayer = layer.ref();
}

void DialogLoginPrompt::show(const std::string& userCode, const std::string& verificationUri,
                             std::function<void()> onCancel) {
  if (!mLayer) build();
  mOnCancel = std::move(onCancel);
  // Both come from the login server: drawn without control bytes.
  mCode->text = engine::withoutControls(engine::repairUtf8(userCode));
  mAddress->text = "Visit " + engine::withoutControls(engine::repairUtf8(verificationUri)) + " and enter this code:";
  mLayer->toFront();
  mLayer->setActive(true);
  // The back key cancels, as the cancel button does.
  engine::DialogStack::of(mDevice).opened(*mLayer, [layer = mLayer] {
    // The button is looked up when the key is pressed; if the layer or button is gone, the key
    // does nothing.
    auto* cancel = layer ? layer->find("dlg/cancelButton") : nullptr;
    if (auto* b = cancel ? cancel->getComponent<engine::Button>() : nullptr) b->onClick.raise();
  });
  if (auto* dlg = mLayer->find("dlg")) {
    // Width and height restart at zero on every show, so a reused panel grows in again.
    dlg->setLocalScale({0, 0, 1});
    mDevice.tweens().scale(*dlg, {1, 1, 1}, 0.3f);
  }
}

void DialogLoginPrompt::hide() {
  mOnCancel = nullptr;
  if (!mLayer) return;
  engine::DialogStack::of(mDevice).closing(*mLayer);
  mLayer->setActive(false);
}

}  // namespace zepo
