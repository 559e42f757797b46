/*
 * Keeps a Facebook login in the desktop keyring as a small JSON text, looked up by app id, and
 * moves to memory once libsecret reports an error. That move is one-way: giveUp() sets a flag
 * under the mutex, and from then on load, save and clear work on mMemory alone. makeTokenStore()
 * picks the store by whether a session bus can be found.
 */
#include "social/TokenStore.h"

#include <libsecret/secret.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

namespace zepo {

namespace {

// Built once on the first call and alive until the program ends, so the pointer stays valid. The
// null name ends the attribute list.
const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema x{};
    x.name = "org.zepo.FacebookLogin";
    x.flags = SECRET_SCHEMA_NONE;
    x.attributes[0].name = "app_id";
    x.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    x.attributes[1].name = nullptr;
    return x;
  }();
  return &s;
}

// Takes ownership of `e`: the message is copied before the error is freed.
std::string takeError(GError* e) {
  std::string m = e && e->message ? e->message : "keyring error";
  if (e) g_error_free(e);
  return m;
}

}  // namespace

bool KeyringTokenStore::keyringUsable() const {
  std::lock_guard lock(mMutex);
  return !mFallback;
}

void KeyringTokenStore::giveUp(std::string why) {
  std::lock_guard lock(mMutex);
  mFallback = true;
  mError = std::move(why);
}

std::string KeyringTokenStore::kind() const { return keyringUsable() ? "keyring" : "memory"; }

std::string KeyringTokenStore::lastError() const {
  std::lock_guard lock(mMutex);
  return mError;
}

std::optional<StoredLogin> KeyringTokenStore::load(const std::string& appId) {
  if (!keyringUsable()) return mMemory.load(appId);
  GError* err = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &err, "app_id", appId.c_str(), nullptr);
  if (err) {
    giveUp(takeError(err));
    return mMemory.load(appId);
  }
  // No error and no secret means nothing is stored; the keyring stays in use.
  if (!secret) return std::nullopt;
  // With exceptions off, malformed text gives a discarded value, which the is_object() test below
  // turns into "no login".
  const auto j = nlohmann::json::parse(secret, nullptr, false);
  secret_password_free(secret);
  if (!j.is_object() || !j.contains("access_token") || !j["access_token"].is_string()) return std::nullopt;
  StoredLogin l;
  l.accessToken = j["access_token"].get<std::string>();
  if (j.contains("user_id") && j["user_id"].is_string()) l.userId = j["user_id"].get<std::string>();
  return l;
}

void KeyringTokenStore::save(const std::string& appId, const StoredLogin& login) {
  if (keyringUsable()) {
    const std::string secret = nlohmann::json{{"access_token", login.accessToken}, {"user_id", login.userId}}.dump();
    GError* err = nullptr;
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "ZEPO Facebook login", secret.c_str(), nullptr,
                               &err, "app_id", appId.c_str(), nullptr);
    if (!err) return;
    giveUp(takeError(err));
  }
  // Reached after an earlier fallback or when the keyring has just failed, so the login still
  // lasts for this run.
  mMemory.save(appId, login);
}

void KeyringTokenStore::clear(const std::string& appId) {
  mMemory.clear(appId);
  if (!keyringUsable()) return;
  GError* err = nullptr;
  secret_password_clear_sync(schema(), nullptr, &err, "app_id", appId.c_str(), nullptr);
  if (err) giveUp(takeError(err));
}

std::shared_ptr<TokenStore> makeTokenStore() {
  // Without a session bus GLib would try to start one (or hang on X11).
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  bool haveBus = bus && *bus;
  if (!haveBus) {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    haveBus = run && *run && ::access((std::string(run) + "/bus").c_str(), F_OK) == 0;
  }
  if (!haveBus) return std::make_shared<MemoryTokenStore>();
  return std::make_shared<KeyringTokenStore>();
}

}  // namespace zepo
