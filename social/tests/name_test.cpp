/*
 * Asks FakeGraph for the player's first name and checks that it arrives as an event, or that an
 * error is logged and no event is raised. A stored login replaces the device login, so its user id
 * goes straight into the query. The last test builds picture addresses without any request.
 */
#include <gtest/gtest.h>

#include "FakeGraph.h"

using namespace zepo;
using zepo::testing::FakeGraph;
using zepo::testing::pumpUntil;
using zepo::testing::SocialFixture;

TEST(FBName, FirstNameArrivesAsAnEvent) {
  SocialFixture f;
  f.store->save("4242", {FakeGraph::kToken, FakeGraph::kUserId});
  auto& fb = f.startManager();
  fb.fetchPlayerName();
  ASSERT_TRUE(pumpUntil(f.drv, [&] { return !f.names.empty(); }));
  EXPECT_EQ(f.names, (std::vector<std::string>{"Ada"}));
  // The id comes from the stored login, and one call sends exactly one query.
  EXPECT_EQ(f.graph.nameQueries, (std::vector<std::string>{FakeGraph::kUserId}));
}

TEST(FBName, ErrorIsLoggedAndRaisesNothing) {
  SocialFixture f;
  // A token the service no longer accepts.
  f.store->save("4242", {"stale-token", FakeGraph::kUserId});
  auto& fb = f.startManager();
  fb.fetchPlayerName();
  ASSERT_TRUE(pumpUntil(f.drv, [&] { return f.dev.log().contains("Error : "); }));
  EXPECT_TRUE(f.dev.log().contains("Error : Invalid OAuth access token."));
  // More frames after the log line, so that a late name event would be caught.
  f.drv.step(3);
  EXPECT_TRUE(f.names.empty());
  EXPECT_EQ(f.dev.log().count("stale-token"), 0u);
}

// Sent unescaped, the & would split this id into id=1 and a second fields parameter. Escaped, the
// server gets the whole text back as one value.
TEST(FBName, UserIdStaysOneQueryValue) {
  SocialFixture f;
  f.store->save("4242", {FakeGraph::kToken, "1&fields=email"});
  auto& fb = f.startManager();
  fb.fetchPlayerName();
  ASSERT_TRUE(pumpUntil(f.drv, [&] { return !f.names.empty(); }));
  EXPECT_EQ(f.graph.nameQueries, (std::vector<std::string>{"1&fields=email"}));
}

TEST(FBName, PictureAddresses) {
  engine::Device dev;
  // The trailing slash has to be absorbed: the expected addresses have a single slash before the
  // id.
  dev.settings().set("graph-url", "http://127.0.0.1:9/v9/");
  EXPECT_EQ(FBManager::profilePictureUrl(dev, "1001", 275), "http://127.0.0.1:9/v9/1001/picture?width=275&height=275");
  EXPECT_EQ(FBManager::profilePictureUrl(dev, "1001", 300), "http://127.0.0.1:9/v9/1001/picture?width=300&height=300");
  // The slash inside the id becomes %2F, so the id stays one path segment and cannot climb out of
  // /v9.
  EXPECT_EQ(FBManager::profilePictureUrl(dev, "../x", 300), "http://127.0.0.1:9/v9/..%2Fx/picture?width=300&height=300");
}
