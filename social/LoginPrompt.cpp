#include "social/LoginPrompt.h"

#include "engine/ui/Button.h"
#include "engine/ui/Image.h"

namespace zepo {

void DialogLoginPrompt::build() {
  auto& layer = mDevice.create("FBLoginDialog");
  mDevice.makePersistent(layer);
  // Outside any screen root, so it carries the canvas scale itself.
  layer.setLocalScale({engine::kCanvasScale, engine::kCanvasScale, 1});
  layer.setSize({engine::kCanvasWidth, engine::kCanvasHeight});
  layer.addComponent<engine::Image>("", engine::Color{0, 0, 0, 0.6f});
  auto& dlg = mDevice.create("dlg", &layer);
  dlg.setSize({1100, 620});
  dlg.addComponent<engine::Image>("", engine::Color{0.12f, 0.14f, 0.22f, 1});

  auto& title = mDevice.create("title", &dlg);
  title.setLocalPosition({0, 220, 0});
  title.setSize({1000, 80});
  title.addComponent<engine::Text>("Log in with Facebook", 44);
  auto& address = mDevice.create("address", &dlg);
  address.setLocalPosition({0, 110, 0});
  address.setSize({1000, 100});
  address.addComponent<engine::Text>("", 34);
  mAddress = address.getRef<engine::Text>();
  mAddress->richText = false;  // server text, shown as it is
  auto& code = mDevice.create("code", &dlg);
  code.setLocalPosition({0, -20, 0});
  code.setSize({1000, 120});
  code.addComponent<engine::Text>("", 80).bold = true;
  mCode = code.getRef<engine::Text>();
  mCode->richText = false;

  auto& cancel = mDevice.create("cancelButton", &dlg);
  cancel.setLocalPosition({0, -210, 0});
  cancel.setSize({320, 110});
  cancel.addComponent<engine::Image>("", engine::Color{0.4f, 0.4f, 0.45f, 1});
  cancel.addComponent<engine::Button>().onClick.subscribe([this] {
    auto cb = std::move(mOnCancel);
    mOnCancel = nullptr;
    if (cb) cb();
  });
  auto& label = mDevice.create("label", &cancel);
  label.setSize({320, 110});
  label.addComponent<engine::Text>("Cancel", 40);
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
