/*
 * Drives the login from button tap or stored token to the success, failure and logout counts,
 * against a fake Graph server whose outcome each test sets. Requests and store access run on
 * worker threads while the device clock is stepped by hand, so tests wait with pumpUntil() and
 * then check the counts, the prompt and the store. Start-up itself raises a success, which is why
 * many tests set f.success back to 0 before logging in.
 */
#include <gtest/gtest.h>

#include "FakeGraph.h"
#include "engine/ui/Button.h"
#include "net/Workers.h"

using namespace zepo;
using zepo::testing::FakeGraph;
using zepo::testing::pumpUntil;
using zepo::testing::SocialFixture;

TEST(FBLogin, StartUpRaisesLoginSuccessOnceEvenWhenLoggedOut) {
  SocialFixture f;
  f.startManager();
  EXPECT_EQ(f.success, 1);
  EXPECT_FALSE(f.sdk->isLoggedIn());
  // A later screen's instance goes away at once and raises nothing.
  f.dev.create("FBManager").addComponent<FBManager>();
  f.drv.step(3);
  EXPECT_EQ(f.success, 1);
  // The object found by name must still be the first instance's, which shows that the second one
  // is the one removed.
  EXPECT_EQ(f.dev.find("FBManager"), &FBManager::myInstance(f.dev)->gameObject());
}

TEST(FBLogin, StoredLoginIsActiveAfterStartUp) {
  SocialFixture f;
  // Saved before the manager starts, because the stored login is picked up during start-up.
  f.store->save("4242", {FakeGraph::kToken, FakeGraph::kUserId});
  f.startManager();
  EXPECT_EQ(f.success, 1);
  EXPECT_TRUE(f.sdk->isLoggedIn());
  EXPECT_EQ(f.sdk->userId(), FakeGraph::kUserId);
}

// Follows a whole device login: tap, code on screen, two pending polls, grant, prompt hidden,
// token stored.
TEST(FBLogin, DeviceLoginGranted) {
  SocialFixture f;
  auto& fb = f.startManager();
  f.success = 0;
  fb.onFBBtnTap();
  ASSERT_TRUE(pumpUntil(f.drv, [&] { return f.prompt() && f.prompt()->activeInHierarchy(); }));
  // The player sees the code and where to enter it.
  auto* code = f.prompt()->find("dlg/code")->getComponent<engine::Text>();
  auto* address = f.prompt()->find("dlg/address")->getComponent<engine::Text>();
  EXPECT_EQ(code->text, "ABCD-1234");
  EXPECT_NE(address->text.find("https://login.test/device"), std::string::npos);
  EXPECT_EQ(f.graph.accessTokenSent, "4242|clienttok");
  EXPECT_EQ(f.graph.scopeSent, "public_profile,email");

  // Waits for either answer, so a wrong one shows up in the two checks below and not as a
  // time-out.
  ASSERT_TRUE(pumpUntil(f.drv, [&] { return f.success + f.failure > 0; }, 20));
  EXPECT_EQ(f.success, 1);
  EXPECT_EQ(f.failure, 0);
  EXPECT_EQ(f.graph.pollCount(), 3);  // two pending answers, then granted
  EXPECT_TRUE(f.sdk->isLoggedIn());
  EXPECT_EQ(f.sdk->userId(), FakeGraph::kUserId);
  EXPECT_FALSE(f.prompt()->activeInHierarchy());
  // The login is kept (here in memory) and never reaches the log.
  ASSERT_TRUE(pumpUntil(f.drv, [&] { return f.store->load("4242").has_value(); }));
  EXPECT_EQ(f.store->load("4242")->accessToken, FakeGraph::kToken);
  EXPECT_EQ(f.dev.log().count("tok-SECRET"), 0u);
  EXPECT_EQ(f.dev.log().count("clienttok"), 0u);
}

// Three different refusals from the server must look the same to the game: one failure, no
// success, the prompt hidden and no login left running.
TEST(FBLogin, RefusedExpiredAndCancelledLoginsFail) {
  for (auto outcome : {FakeGraph::Outcome::Refuse, FakeGraph::Outcome::Expire, FakeGraph::Outcome::RfcDenied}) {
    SocialFixture f;
    f.graph.outcome = outcome;
    f.graph.pendingPolls = 1;
    auto& fb = f.startManager();
    f.success = 0;
    fb.login();
    ASSERT_TRUE(pumpUntil(f.drv, [&] { return f.success + f.failure > 0; }, 20));
    EXPECT_EQ(f.failure, 1);
    EXPECT_EQ(f.success, 0);
    EXPECT_FALSE(f.sdk->isLoggedIn());
    EXPECT_FALSE(f.prompt()->activeInHierarchy());
    EXPECT_FALSE(f.sdk->loginRunning());
  }
}

// The server answers "pending" for ever, so only the code's own 3 seconds can end this login.
// Advancing 5 seconds more must not add a poll.
TEST(FBLogin, CodeRunningOutLocallyIsAnExpiredLogin) {
  SocialFixture f;
  f.graph.outcome = FakeGraph::Outcome::Pending;
  f.graph.expiresIn = 3;
  auto& fb = f.startManager();
  f.success = 0;
  fb.login();
  ASSERT_TRUE(pumpUntil(f.drv, [&] { return f.failure > 0; }, 20));
  EXPECT_EQ(f.success, 0);
  const int polls = f.graph.pollCount();
  EXPECT_GE(polls, 1);
  EXPECT_LE(polls, 3);
  f.drv.advance(5);
  EXPECT_EQ(f.graph.pollCount(), polls);
}

TEST(FBLogin, CancellingTheDialogIsACancelledLogin) {
  SocialFixture f;
  f.graph.outcome = FakeGraph::Outcome::Pending;
  auto& fb = f.startManager();
  f.success = 0;
  FBResultPtr seen;
  fb.login();
  ASSERT_TRUE(pumpUntil(f.drv, [&] { return f.prompt() && f.prompt()->activeInHierarchy(); }));
  f.drv.advance(0.4);  // the panel has grown
  f.drv.tap(*f.prompt()->find("dlg/cancelButton"));
  f.drv.step();
  EXPECT_EQ(f.failure, 1);
  EXPECT_EQ(f.success, 0);
  EXPECT_FALSE(f.prompt()->activeInHierarchy());
  const int polls = f.graph.pollCount();
  f.drv.advance(3);
  // The device clock does not wait for worker threads; this real pause gives a request already
  // under way time to reach the server before the count is compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  f.drv.step();
  EXPECT_EQ(f.graph.pollCount(), polls);  // no more polling
  // A new login can start afterwards.
  f.graph.outcome = FakeGraph::Outcome::Grant;
  fb.login();
  ASSERT_TRUE(pumpUntil(f.drv, [&] { return f.success > 0; }, 20));
  EXPECT_TRUE(f.sdk->isLoggedIn());
}

// The failure is raised inside the tap itself, before any step. The steps after it show that no
// code request follows and no prompt was ever made.
TEST(FBLogin, NoAppIdFailsAtOnceWithoutARequest) {
  SocialFixture f(/*withAppId=*/false);
  auto& fb = f.startManager();
  fb.onFBBtnTap();
  EXPECT_EQ(f.failure, 1);
  f.drv.step(5);
  EXPECT_EQ(f.graph.codeRequests, 0);
  EXPECT_EQ(f.prompt(), nullptr);
}

TEST(FBLogin, ButtonWhileLoggedInLogsOutWithoutAnAnswer) {
  SocialFixture f;
  f.store->save("4242", {FakeGraph::kToken, FakeGraph::kUserId});
  auto& fb = f.startManager();
  ASSERT_TRUE(f.sdk->isLoggedIn());
  fb.onFBBtnTap();
  EXPECT_EQ(f.logout, 1);  // raised at once
  EXPECT_FALSE(f.sdk->isLoggedIn());
  EXPECT_EQ(f.sdk->userId(), "");
  // The logout event comes at once, but the store is cleared on a worker, so this has to be waited
  // for.
  ASSERT_TRUE(pumpUntil(f.drv, [&] { return !f.store->load("4242").has_value(); }));
  // logout() when logged out does nothing.
  fb.logout();
  EXPECT_EQ(f.logout, 1);
}

namespace {
// Holds every save until released, so a later clear can overtake it.
struct GatedStore : MemoryTokenStore {
  std::atomic<bool> open{false};
  std::atomic<int> saves{0};
  void save(const std::string& appId, const StoredLogin& l) override {
    // Gives up after 400 waits of 5 ms, about 2 seconds, so a test that fails before opening the
    // gate does not block the worker for good. `open` is atomic because the test thread sets it
    // while a worker reads it.
    for (int i = 0; i < 400 && !open; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    MemoryTokenStore::save(appId, l);
    ++saves;
  }
};
}  // namespace

TEST(FBLogin, LoginThenLogoutLeavesNothingStored) {
  SocialFixture f;
  auto gated = std::make_shared<GatedStore>();
  // The fixture's SDK is replaced both in the fixture and in the device's slot before the manager
  // starts, so manager and test use the gated store.
  f.sdk = std::make_shared<GraphFacebookSdk>(f.dev, gated, std::make_shared<DialogLoginPrompt>(f.dev));
  f.dev.context<FacebookSdkSlot>().sdk = f.sdk;
  f.graph.pendingPolls = 0;
  auto& fb = f.startManager();
  fb.login();
  ASSERT_TRUE(pumpUntil(f.drv, [&] { return f.sdk->isLoggedIn(); }, 20));
  fb.onFBBtnTap();  // the save is still held back; the clear must win all the same
  // Gives the clear about 40 ms in which it could overtake the held save. If it did, the save
  // would land last and the token would still be stored at the end.
  for (int i = 0; i < 20; ++i) {
    f.drv.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  gated->open = true;
  ASSERT_TRUE(pumpUntil(f.drv, [&] { return net::workers(f.dev).running() == 0; }));
  EXPECT_FALSE(gated->load("4242").has_value());
}

// Each failing case spoils one thing only: "error" and "cancelled" carry a non-empty raw result,
// so it cannot be the empty-raw rule that fails them.
TEST(FBLogin, HandleResultDecidesInOrder) {
  SocialFixture f;
  auto& fb = f.startManager();
  f.success = 0;
  struct Case {
    const char* name;
    std::shared_ptr<FBResult> r;
    bool ok;
  };
  auto make = [](std::string err, bool cancelled, std::string raw) {
    auto r = std::make_shared<FBResult>();
    r->Error = err;
    r->Cancelled = cancelled;
    r->RawResult = raw;
    return r;
  };
  Case cases[] = {
      {"no result", nullptr, false},
      {"error", make("boom", false, "{}"), false},
      {"cancelled", make("", true, "{}"), false},
      {"empty raw", make("", false, ""), false},
      {"fine", make("", false, "{\"user_id\":\"1\"}"), true},
  };
  for (auto& c : cases) {
    f.success = f.failure = 0;
    fb.HandleResult(c.r);
    EXPECT_EQ(f.success, c.ok ? 1 : 0) << c.name;
    EXPECT_EQ(f.failure, c.ok ? 0 : 1) << c.name;
  }
}
