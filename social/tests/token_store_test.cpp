/*
 * Checks that logins are kept per app id, and what makeTokenStore gives when no keyring can be
 * reached. The last two tests steer that through environment variables: a bus address that leads
 * nowhere yields a keyring store that drops to memory on use, while no address and no usable
 * runtime directory yields a memory store at once. Both put the variables back at their end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "social/TokenStore.h"

using namespace zepo;

TEST(TokenStore, MemoryKeepsOneLoginPerApp) {
  MemoryTokenStore m;
  EXPECT_FALSE(m.load("1"));
  m.save("1", {"t", "u"});
  ASSERT_TRUE(m.load("1"));
  EXPECT_EQ(m.load("1")->accessToken, "t");
  EXPECT_FALSE(m.load("2"));
  m.clear("2");
  EXPECT_TRUE(m.load("1"));
  m.clear("1");
  EXPECT_FALSE(m.load("1"));
}

// With no keyring to reach the store keeps to memory, and says so.
TEST(TokenStore, UnreachableKeyringFallsBackToMemory) {
  const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied, because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zepo-test-bus", 1);
  auto store = makeTokenStore();
  EXPECT_EQ(store->kind(), "keyring");
  store->save("7", {"secret-token", "42"});
  // The kind changes with the save, not at creation, and the login being saved must survive the
  // switch.
  EXPECT_EQ(store->kind(), "memory");
  auto* k = dynamic_cast<KeyringTokenStore*>(store.get());
  ASSERT_NE(k, nullptr);
  EXPECT_FALSE(k->lastError().empty());
  EXPECT_EQ(k->lastError().find("secret-token"), std::string::npos);
  ASSERT_TRUE(store->load("7"));
  EXPECT_EQ(store->load("7")->accessToken, "secret-token");
  store->clear("7");
  EXPECT_FALSE(store->load("7"));
  if (old)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(TokenStore, NoSessionBusMeansMemory) {
  const char* oldBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* oldRun = std::getenv("XDG_RUNTIME_DIR");
  const std::string bus = oldBus ? oldBus : "", run = oldRun ? oldRun : "";
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", "/nonexistent/zepo-run", 1);
  EXPECT_EQ(makeTokenStore()->kind(), "memory");
  if (oldBus) ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  if (oldRun)
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
}
