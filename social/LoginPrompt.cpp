#include "social/LoginPrompt.h"

#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"

namespace zepo {

void DialogLoginPrompt::build() {
  engine::LayoutBuilder b{mDevice};
  auto& layer = b.image("FBLoginDialog", nullptr, "", {}, {engine::kCanvasWidth, engine::kCanvasHeight}, true,
                        engine::Color{0, 0, 0, 0.6f});
  mDevice.makePersistent(layer);
  // Outside any screen root, so it carries the canvas scale itself.
  layer.setLocalScale({engine::kCanvasScale, engine::kCanvasScale, 1});
  auto& dlg = b.image("dlg", &layer, "", {}, {1100, 620}, true, engine::Color{0.12f, 0.14f, 0.22f, 1});

  b.text("title", &dlg, "Log in with Facebook", {0, 220, 0}, {1000, 80}, 44);
  mAddress = b.text("address", &dlg, "", {0, 110, 0}, {1000, 100}, 34).getRef<engine::Text>();
  mAddress->mode = engine::TextMode::Plain;  // server text, shown as it is
  mCode = b.text("code", &dlg, "", {0, -20, 0}, {1000, 120}, 80).getRef<engine::Text>();
  mCode->bold = true;
  mCode->mode = engine::TextMode::Plain;

  auto& cancel = b.image("cancelButton", &dlg, "", {0, -210, 0}, {320, 110}, true, engine::Color{0.4f, 0.4f, 0.45f, 1});
  cancel.addComponent<engine::Button>().onClick.subscribe([this] {
    auto cb = std::move(mOnCancel);
    mOnCancel = nullptr;
    if (cb) cb();
  });
  b.text("label", &cancel, "Cancel", {}, {320, 110}, 40);
  mLayer = layer.ref();
}

void DialogLoginPrompt::show(const std::string& userCode, const std::string& verificationUri,
                             std::function<void()> onCancel) {
  if (!mLayer) build();
  mOnCancel = std::move(onCancel);
  mCode->text = userCode;
  mAddress->text = "Visit " + verificationUri + " and enter this code:";
  mLayer->toFront();
  mLayer->setActive(true);
  if (auto* dlg = mLayer->find("dlg")) {
    dlg->setLocalScale({0, 0, 1});
    mDevice.tweens().scale(*dlg, {1, 1, 1}, 0.3f);
  }
}

void DialogLoginPrompt::hide() {
  mOnCancel = nullptr;
  if (mLayer) mLayer->setActive(false);
}

}  // namespace zepo
