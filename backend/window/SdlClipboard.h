#pragma once
#include "engine/Clipboard.h"

namespace zepo::window {

// The desktop's clipboard through SDL (needs SDL's video subsystem).
class SdlClipboard : public engine::ClipboardBackend {
 public:
  bool setText(const std::string& utf8) override;
  std::string text() const override;
};

}  // namespace zepo::window
