#pragma once
#include <string>

#include "engine/Component.h"
#include "engine/Device.h"
#include "engine/ui/Text.h"
#include "redirect/RedirectDocument.h"

namespace zepo {

// State kept once per app run.
struct RedirectRunState {
  bool showingRedirectDilaog = false;
  bool downloadedConfig = false;
};

// At start-up reads the remote redirect document and, when it asks the
// player to move to another app, opens that app (forced move, installed)
// or shows the redirect dialog with a button to its store page.
class GameRedirectSystem : public engine::Component {
 public:
  // Address of the redirect document; from the "redirect-url" setting when
  // left empty. Empty: nothing is downloaded.
  std::string jsonDownloadURL;
  // Built under this component's object (buildRedirectDialog) when not set
  // before it wakes; a screen with its own layout adds the component to an
  // inactive object, sets these, then switches the object on.
  engine::ObjRef loader;
  engine::ObjRef dialog;
  engine::ObjRef downloadButton;
  engine::ObjRef downloadLaterButton;
  engine::Ref<engine::Text> dialogMessageText;

  std::string androidBundleID;
  bool suspended = false;
  bool forceupdate = false;
  std::string dialogMessage;

  GameRedirectSystem() { wantUpdates(); }

  // The dialog is showing (the title screen's back key reads it).
  static bool& showingRedirectDilaog(engine::Device& d) { return d.context<RedirectRunState>().showingRedirectDilaog; }
  // The document was downloaded successfully in this app run.
  static bool& downloadedConfig(engine::Device& d) { return d.context<RedirectRunState>().downloadedConfig; }

  void DownloadNow();
  void DownloadLater();
  bool TryLaunchApplication(const std::string& appBundleID);
  void HandleBackButton();

 protected:
  void awake() override;
  void start() override;
  void update(float dt) override;
  void onDestroy() override;

 private:
  engine::Task downloadSequence();
  void processDocument(const std::string& text);
  void showDialog();
  void setActive(const engine::ObjRef& o, bool on);

  engine::Subscription mNowSub = 0, mLaterSub = 0;
};

}  // namespace zepo
