#pragma once
#include <functional>
#include <string>

#include "engine/Device.h"
#include "engine/ui/Text.h"

namespace zepo {

// The login's own screen: tells the player the code to enter and where.
class LoginPrompt {
 public:
  virtual ~LoginPrompt() = default;
  virtual void show(const std::string& userCode, const std::string& verificationUri, std::function<void()> onCancel) = 0;
  virtual void hide() = 0;
};

// Built in code as a persistent layer "FBLoginDialog" over every screen,
// holding the panel "dlg" with "code", "address" and "cancelButton".
class DialogLoginPrompt : public LoginPrompt {
 public:
  explicit DialogLoginPrompt(engine::Device& d) : mDevice(d) {}
  void show(const std::string& userCode, const std::string& verificationUri, std::function<void()> onCancel) override;
  void hide() override;

 private:
  void build();
  engine::Device& mDevice;
  engine::ObjRef mLayer;
  engine::Ref<engine::Text> mCode, mAddress;
  std::function<void()> mOnCancel;
};

}  // namespace zepo
