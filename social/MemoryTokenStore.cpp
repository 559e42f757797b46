// A login kept in memory only: tests, and the browser, which has no keyring.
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

}  // namespace zepo
