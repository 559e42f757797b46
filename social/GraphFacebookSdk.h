#pragma once
#include <cstdint>
#include <memory>

#include "social/FacebookSdk.h"
#include "social/LoginPrompt.h"
#include "social/TokenStore.h"

namespace zepo {

// The SDK over HTTP: the Graph API at the "graph-url" setting, and the
// device-login flow of apps without a browser of their own: ask for a
// code, show it with the address to enter it at, poll until the login is
// granted, refused or expired. The app is "fb-app-id" (with the optional
// "fb-client-token").
class GraphFacebookSdk : public FacebookSdk, public std::enable_shared_from_this<GraphFacebookSdk> {
 public:
  GraphFacebookSdk(engine::Device& d, std::shared_ptr<TokenStore> store, std::shared_ptr<LoginPrompt> prompt);

  bool isInitialized() const override { return mInitialized; }
  void init(std::function<void()> onInitComplete, std::function<void(bool)> onHideUnity) override;
  bool isLoggedIn() const override { return !mToken.empty(); }
  void logInWithReadPermissions(const std::vector<std::string>& permissions, FBCallback cb) override;
  void logOut() override;
  std::string userId() const override { return mUserId; }
  void graphGet(const std::string& query, FBCallback cb) override;

  // A login is waiting for the player.
  bool loginRunning() const { return static_cast<bool>(mLogin); }
  TokenStore& tokenStore() { return *mStore; }

 private:
  struct Attempt;
  std::string graphUrl(const std::string& path) const;
  std::string appToken() const;
  void requestCode(std::shared_ptr<Attempt> a);
  void schedulePoll(std::shared_ptr<Attempt> a);
  void poll(std::shared_ptr<Attempt> a);
  void fetchUserId(std::shared_ptr<Attempt> a, std::string token);
  void finish(const std::shared_ptr<Attempt>& a, std::shared_ptr<FBResult> r);
  void storeLogin(std::optional<StoredLogin> login);

  engine::Device& mDevice;
  std::shared_ptr<TokenStore> mStore;
  std::shared_ptr<LoginPrompt> mPrompt;
  std::function<void(bool)> mOnHide;
  bool mInitialized = false;
  bool mInitializing = false;
  std::string mToken;
  std::string mUserId;
  std::shared_ptr<Attempt> mLogin;
  // Keyring writes run on workers; the newest one wins, whatever order
  // they run in.
  struct StoreOrder {
    std::mutex mutex;
    uint64_t applied = 0;
  };
  std::shared_ptr<StoreOrder> mStoreOrder = std::make_shared<StoreOrder>();
  uint64_t mStoreSeq = 0;
};

}  // namespace zepo
