/*
 * Turns a small remote document into one of three outcomes: nothing, a launch of another installed
 * app, or a dialog that leads to its store page. awake() settles the address and wires the dialog,
 * start() hides both parts and runs downloadSequence() as a coroutine, and processDocument()
 * copies the answer into the component's fields and decides. The flags for a showing dialog and a
 * finished download live in the device's context, so they outlast one component and other
 * components can read them.
 */
#include "redirect/GameRedirectSystem.h"

#include "engine/Utf8.h"
#include "engine/ui/Button.h"
#include "redirect/AppLauncher.h"
#include "redirect/PackageId.h"
#include "redirect/RedirectDialog.h"
#include "net/AppConfig.h"
#include "net/Http.h"
#include "net/Reachability.h"

namespace zepo {

namespace {
// Its delayed calls, by name.
constexpr engine::Method kHandleBackButton{"HandleBackButton"};
}  // namespace


void GameRedirectSystem::awake() {
  if (jsonDownloadURL.empty()) jsonDownloadURL = device().settings().get(config::kRedirectUrl);
  // A dialog set beforehand means the screen supplied the whole layout: the loader, buttons and
  // text are then taken as they are, even where one is null.
  if (!dialog) {
    auto ui = buildRedirectDialog(gameObject());
    loader = ui.loader;
    dialog = ui.dialog;
    downloadButton = ui.downloadButton;
    downloadLaterButton = ui.downloadLaterButton;
    dialogMessageText = ui.messageText;
  }
  bindMethod(kHandleBackButton, [this] { HandleBackButton(); });
  if (downloadButton)
    if (auto* b = downloadButton->getComponent<engine::Button>()) mNowSub = b->onClick.subscribe([this] { DownloadNow(); });
  if (downloadLaterButton)
    if (auto* b = downloadLaterButton->getComponent<engine::Button>())
      mLaterSub = b->onClick.subscribe([this] { DownloadLater(); });
}

void GameRedirectSystem::onDestroy() {
  if (downloadButton)
    if (auto* b = downloadButton->getComponent<engine::Button>()) b->onClick.unsubscribe(mNowSub);
  if (downloadLaterButton)
    if (auto* b = downloadLaterButton->getComponent<engine::Button>()) b->onClick.unsubscribe(mLaterSub);
}

void GameRedirectSystem::setActive(const engine::ObjRef& o, bool on) {
  if (o) o->setActive(on);
}

void GameRedirectSystem::start() {
  setActive(loader, false);
  setActive(dialog, false);
  startCoroutine(downloadSequence());
}

engine::Task GameRedirectSystem::downloadSequence() {
  engine::Device& d = device();
  // The run flag is tested before the probe, so a later component on the same device costs no
  // network work. Leaving here keeps the flag as it was, and the loader never appears.
  if (jsonDownloadURL.empty() || downloadedConfig(d) || !net::isReachable(d, jsonDownloadURL)) co_return;
  setActive(loader, true);
  auto pending = net::fetch(d, net::HttpRequest::get(jsonDownloadURL));
  while (!pending->done) co_await engine::nextFrame();
  setActive(loader, false);
  const net::HttpResponse& res = pending->response;
  if (!res.ok()) {
    d.log().debug("www error " + res.error);
    setActive(loader, false);
    setActive(dialog, false);
    co_return;
  }
  // Set before parsing, so a malformed document also counts as downloaded and is not requested
  // again. The error branch above leaves it false, which lets the next component retry.
  downloadedConfig(d) = true;
  processDocument(res.body);
}

void GameRedirectSystem::processDocument(const std::string& text) {
  auto& log = device().log();
  const RedirectDocument doc = parseRedirectDocument(text);
  if (!doc.parsed) {
    log.debug("redirect document error: " + doc.parseError);
    return;
  }
  androidBundleID = doc.targetplaystoreid;
  suspended = doc.suspended;
  forceupdate = doc.forceupdate;
  dialogMessage = doc.message;

  log.debug(text);
  log.debug("androidBundleID " + androidBundleID);
  log.debug(std::string("suspended ") + (suspended ? "True" : "False"));
  log.debug(std::string("forceupdate ") + (forceupdate ? "True" : "False"));
  log.debug("dialogMessage " + dialogMessage);
  if (doc.targetIdRejected) log.debug("targetplaystoreid is not a package id; ignored");

  // The fields must be filled by now, because TryLaunchApplication() reads forceupdate from the
  // member. Unforced, it returns false at once and the dialog shows; forced, the dialog shows only
  // when the app is not installed or fails to launch.
  if (suspended && !androidBundleID.empty() && !TryLaunchApplication(androidBundleID)) showDialog();
}

void GameRedirectSystem::showDialog() {
  showingRedirectDilaog(device()) = true;
  // Control bytes would be drawn as boxes; its line breaks are kept.
  if (dialogMessageText) dialogMessageText->text = engine::withoutControls(engine::repairUtf8(dialogMessage), true);
  setActive(downloadLaterButton, !forceupdate);
  setActive(dialog, true);
  if (dialog)
    if (auto* panel = dialog->find("dlg")) {
      // The panel grows from nothing to full size in 0.3 s, so a tap aimed at a button early on
      // may miss it.
      panel->setLocalScale({0, 0, 1});
      device().tweens().scale(*panel, {1, 1, 1}, 0.3f);
    }
}

bool GameRedirectSystem::TryLaunchApplication(const std::string& appBundleID) {
  if (!forceupdate) return false;
  // Checked again here: this is the one place the id leaves the app.
  if (!isPackageId(appBundleID)) return false;
  AppLauncher& launcher = appLauncher(device());
  if (!launcher.isInstalled(appBundleID)) return false;
  if (!launcher.launch(appBundleID)) {
    device().log().debug("cannot open " + appBundleID);
    return false;
  }
  return true;
}

void GameRedirectSystem::DownloadNow() {
  setActive(dialog, false);
  showingRedirectDilaog(device()) = false;
  // The dialog is already closed at this point, so it goes away even when no store page can be
  // opened.
  const std::string store = device().settings().get(config::kStoreUrl);
  if (store.empty() || !isPackageId(androidBundleID)) {
    device().log().debug("no store page to open");
    return;
  }
  const std::string url = storePageUrl(store, androidBundleID);
  if (!appLauncher(device()).openUrl(url)) device().log().debug("cannot open " + url);
}

void GameRedirectSystem::DownloadLater() {
  showingRedirectDilaog(device()) = false;
  setActive(dialog, false);
}

void GameRedirectSystem::HandleBackButton() {
  if (showingRedirectDilaog(device())) DownloadLater();
}

void GameRedirectSystem::update(float) {
  // The 0.1 s delay keeps the showing flag true through the frame of the key press, so another
  // component that reads it in that frame still sees the dialog, whichever updates first.
  if (device().input().backKeyDown() && !forceupdate) invoke(kHandleBackButton, 0.1);
}

}  // namespace zepo
