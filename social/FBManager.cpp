/*
 * Turns the Facebook SDK's callbacks into events of the device, for listeners that need not know
 * the SDK. start initialises the SDK if that is still to be done, the button logs in or out, and
 * fetchPlayerName asks for the first name of the current user. Answers can arrive after the
 * component is gone, so callbacks hold the device and, where they need the component, a weak
 * reference.
 */
#include "social/FBManager.h"

#include "social/GraphAnswer.h"
#include "net/AppConfig.h"
#include "net/Http.h"

namespace zepo {

void FBManager::awake() { mIsService = device().claimService(*this); }

void FBManager::start() {
  // Only the component that claimed the service goes on to start the SDK, so a second one does not
  // announce the login again.
  if (!mIsService) return;
  FacebookSdk& s = sdk();
  if (!s.isInitialized()) {
    std::weak_ptr<Component> weak = weak_from_this();
    engine::Device* d = &device();
    s.init(
        [weak, d] {
          // Raised even when nobody is logged in: the title screen redraws the profile.
          if (auto self = weak.lock()) static_cast<FBManager*>(self.get())->OnInitComplete();
          else FBManager::events(*d).onFBLoginSuccess.raise();
        },
        [](bool) {});
  } else if (s.isLoggedIn()) {
    // No init callback will come on this path, so an existing login is announced here; unlike
    // after init, nothing is raised when nobody is logged in.
    events(device()).onFBLoginSuccess.raise();
  }
}

void FBManager::OnInitComplete() { events(device()).onFBLoginSuccess.raise(); }

void FBManager::onFBBtnTap() {
  if (!sdk().isLoggedIn()) {
    login();
    return;
  }
  sdk().logOut();
  events(device()).onFBLogoutSuccess.raise();
}

void FBManager::login() {
  engine::Device* d = &device();
  std::weak_ptr<Component> weak = weak_from_this();
  sdk().logInWithReadPermissions({"public_profile", "email"}, [weak, d](FBResultPtr r) {
    // The object can still be held after the component is destroyed, so isAlive is asked as well
    // as lock.
    if (auto self = weak.lock(); self && self->isAlive()) {
      static_cast<FBManager*>(self.get())->HandleResult(std::move(r));
      return;
    }
    // The answer outlived the component; the events are the device's.
    const bool ok = r && r->Error.empty() && !r->Cancelled && !r->RawResult.empty();
    if (ok) FBManager::events(*d).onFBLoginSuccess.raise();
    else FBManager::events(*d).onFBLoginFailure.raise();
  });
}

void FBManager::HandleResult(FBResultPtr result) {
  auto& ev = events(device());
  // login repeats these tests for an answer that outlives the component; change both together.
  if (!result || !result->Error.empty() || result->Cancelled) {
    ev.onFBLoginFailure.raise();
  } else if (result->RawResult.empty()) {
    ev.onFBLoginFailure.raise();
  } else {
    ev.onFBLoginSuccess.raise();
  }
}

void FBManager::logout() {
  if (!sdk().isLoggedIn()) return;
  sdk().logOut();
  events(device()).onFBLogoutSuccess.raise();
}

void FBManager::fetchPlayerName() {
  engine::Device* d = &device();
  // The id is the server's word; encoded so it stays one query value.
  sdk().graphGet("?fields=first_name&id=" + net::urlEncode(sdk().userId()), [d](FBResultPtr r) {
    if (!r) {
      d->log().debug("Error : no answer");
      return;
    }
    if (!r->Error.empty()) {
      d->log().debug("Error : " + r->Error);
      return;
    }
    // Without a first name as text there is nothing to show: the shown
    // name stays as it was.
    GraphAnswer ans(r->ResultDictionary);
    const auto name = ans.text("first_name", net::kMaxAnswerBytes);
    if (!ans.ok()) {
      d->log().debug("Error : " + ans.fault());
      return;
    }
    if (!name) {
      d->log().debug("Error : no first name in the answer");
      return;
    }
    FBManager::events(*d).onFBNameRecvd.raise(*name);
  });
}

std::string FBManager::profilePictureUrl(engine::Device& d, const std::string& userId, int size) {
  std::string base = d.settings().get(config::kGraphUrl, config::kDefaultGraphUrl);
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string s = std::to_string(size);
  // Size 100 gives width=100 and height=100, a square; the trimmed base keeps a double slash out
  // of the path.
  return base + "/" + net::urlEncode(userId) + "/picture?width=" + s + "&height=" + s;
}

}  // namespace zepo
