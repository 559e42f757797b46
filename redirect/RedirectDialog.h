#pragma once
#include "engine/GameObject.h"
#include "engine/ui/Text.h"

namespace zepo {

// The objects of the redirect dialog and its spinner, built in code under a
// parent: "RedirectLoader" and "RedirectDialog" (a dimming layer holding
// the panel "dlg" with "message", "downloadButton" and "downloadLaterButton").
struct RedirectDialogUi {
  engine::ObjRef loader;
  engine::ObjRef dialog;
  engine::ObjRef downloadButton;
  engine::ObjRef downloadLaterButton;
  engine::Ref<engine::Text> messageText;
};

RedirectDialogUi buildRedirectDialog(engine::GameObject& parent);

}  // namespace zepo
