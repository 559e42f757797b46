#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zepo {

// A login kept between runs. The access token is a secret: it lives in the
// desktop's keyring or in memory, never in a log or a file.
struct StoredLogin {
  std::string accessToken;
  std::string userId;
};

// Blocking; called from worker threads (the keyring talks over D-Bus).
class TokenStore {
 public:
  virtual ~TokenStore() = default;
  virtual std::optional<StoredLogin> load(const std::string& appId) = 0;
  virtual void save(const std::string& appId, const StoredLogin& login) = 0;
  virtual void clear(const std::string& appId) = 0;
  // "keyring" or "memory": where the login goes now.
  virtual std::string kind() const = 0;
};

// For this run only.
class MemoryTokenStore : public TokenStore {
 public:
  std::optional<StoredLogin> load(const std::string& appId) override;
  void save(const std::string& appId, const StoredLogin& login) override;
  void clear(const std::string& appId) override;
  std::string kind() const override { return "memory"; }

 private:
  std::mutex mMutex;
  std::string mAppId;
  std::optional<StoredLogin> mLogin;
};

// The desktop keyring through libsecret; keeps to memory for the rest of
// the run as soon as the keyring cannot be reached.
class KeyringTokenStore : public TokenStore {
 public:
  std::optional<StoredLogin> load(const std::string& appId) override;
  void save(const std::string& appId, const StoredLogin& login) override;
  void clear(const std::string& appId) override;
  std::string kind() const override;
  // Why the keyring was given up ("" while it works).
  std::string lastError() const;

 private:
  bool keyringUsable() const;
  void giveUp(std::string why);
  mutable std::mutex mMutex;
  bool mFallback = false;
  std::string mError;
  MemoryTokenStore mMemory;
};

// The keyring when a session bus is there to reach it, else memory.
std::shared_ptr<TokenStore> makeTokenStore();

}  // namespace zepo
