// The browser has no keyring: a login lasts for the page's life, in memory,
// and is never written to the page's storage, where any script of the
// origin could read it.
#include "social/TokenStore.h"

namespace zepo {

std::optional<StoredLogin> MemoryTokenStore::load(const std::string& appId) {
  std::lock_guard lock(mMutex);
  if (!mLogin || mAppId != appId) return std::nullopt;
  return mLogin;
}

void MemoryTokenStore::save(const std::string& appId, const StoredLogin& login) {
  std::lock_guard lock(mMutex);
  mAppId = appId;
  mLogin = login;
}

void MemoryTokenStore::clear(const std::string& appId) {
  std::lock_guard lock(mMutex);
  if (mAppId == appId) mLogin.reset();
}

std::shared_ptr<TokenStore> makeTokenStore() { return std::make_shared<MemoryTokenStore>(); }

}  // namespace zepo
