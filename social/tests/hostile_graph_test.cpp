// Graph answers of the wrong type or size, tokens with line breaks, and
// redirects that would carry a credential elsewhere.
#include <gtest/gtest.h>

#include "FakeGraph.h"

using namespace zepo;
using zepo::testing::FakeGraph;
using zepo::testing::LocalServer;
using zepo::testing::pumpUntil;
using zepo::testing::SocialFixture;

namespace {

// The members of a valid code answer without the braces, so that a case can append one bad field
// and close the object itself.
const std::string kCode = R"("code":"DEV123","user_code":"ABCD-1234","verification_uri":"https://login.test/device")";

// Runs one login to its end; true when it failed as a login failure.
bool loginFails(SocialFixture& f) {
  auto& fb = f.startManager();
  // Start-up has already raised a success, which would otherwise end the wait below at once.
  f.success = f.failure = 0;
  fb.login();
  // Stops at the first event of either kind. A login that hangs raises neither, so running out of
  // time counts as false as well.
  if (!pumpUntil(
          f.drv, [&] { return f.success + f.failure > 0; }, 20))
    return false;
  // One failure event is not enough: no login may be active, and none may still be running, or the
  // next attempt would be blocked.
  return f.failure == 1 && f.success == 0 && !f.sdk->isLoggedIn() && !f.sdk->loginRunning();
}

}  // namespace

// Each case spoils one answer of the login: the code, the poll or /me. An empty string leaves
// FakeGraph's usual answer, so the login gets as far as the spoiled step. The two cases that keep
// subcode 1349174 matter most: with the right types it means "pending", so a lenient reader would
// poll on instead of failing. In the /me cases a valid token has already been granted, and still
// no login may result.
TEST(HostileGraph, WrongTypesInLoginAnswersFailTheLogin) {
  struct Case {
    const char* name;
    std::string code, poll, me;
  } cases[] = {
      {"interval as text", "{" + kCode + R"(,"interval":"5"})", "", ""},
      {"code as a number", R"({"code":123,"user_code":"A","verification_uri":"u"})", "", ""},
      {"user_code null", R"({"code":"DEV123","user_code":null,"verification_uri":"u"})", "", ""},
      {"verification_uri an object", R"({"code":"DEV123","user_code":"A","verification_uri":{"a":1}})", "", ""},
      {"expires_in as text", "{" + kCode + R"(,"expires_in":"420"})", "", ""},
      {"user_code of 100 bytes",
       R"({"code":"DEV123","verification_uri":"u","user_code":")" + std::string(100, 'A') + "\"}", "", ""},
      {"error_subcode as text", "", R"({"error":{"message":"pending","error_subcode":"1349174"}})", ""},
      {"error message a number", "", R"({"error":{"message":5,"error_subcode":1349174}})", ""},
      {"error an array", "", R"({"error":[1,2]})", ""},
      {"token as a number", "", R"({"access_token":5})", ""},
      {"/me error message an array", "", "", R"({"error":{"message":[1]}})"},
      {"/me error message null", "", "", R"({"error":{"message":null}})"},
      {"/me id an object", "", "", R"({"id":{"n":1}})"},
  };
  for (auto& c : cases) {
    // A fresh fixture for each case, so that a log line or counter from the last one cannot
    // satisfy the checks.
    SocialFixture f;
    f.graph.codeAnswer = c.code;
    f.graph.pollAnswer = c.poll;
    f.graph.meAnswer = c.me;
    EXPECT_TRUE(loginFails(f)) << c.name;
    EXPECT_TRUE(f.dev.log().contains("login failed: ")) << c.name;
  }
}

// Covers missing, null and wrongly typed names, error answers without a usable message, and an
// answer of 70 * 1024 = 71680 name bytes, which passes the 65536 limit. Each has to end in a log
// line and no name event.
TEST(HostileGraph, FirstNameAnswersWithoutTextRaiseNothing) {
  struct Case {
    const char* name;
    std::string answer;
    int status;
    const char* logged;
  } cases[] = {
      {"no first name", R"({"id":"1001"})", 200, "Error : no first name in the answer"},
      {"first name null", R"({"first_name":null})", 200, "Error : \"first_name\" is not text"},
      {"first name a number", R"({"first_name":7})", 200, "Error : \"first_name\" is not text"},
      {"first name an object", R"({"first_name":{"a":"b"}})", 200, "Error : \"first_name\" is not text"},
      {"error message an array", R"({"error":{"message":["x"]}})", 400, "Error : Graph error"},
      {"error message null", R"({"error":{"message":null}})", 400, "Error : Graph error"},
      {"larger than 64 KiB", R"({"first_name":")" + std::string(70 * 1024, 'a') + "\"}", 200,
       "Error : the answer is larger than 65536 bytes"},
  };
  for (auto& c : cases) {
    SocialFixture f;
    f.graph.nameAnswer = c.answer;
    f.graph.nameStatus = c.status;
    // A stored login is picked up at start-up, so the name query can be sent without going through
    // the device login.
    f.store->save("4242", {FakeGraph::kToken, FakeGraph::kUserId});
    auto& fb = f.startManager();
    fb.fetchPlayerName();
    // Waits for the prefix the expected lines share, so a wrong message fails the check below with
    // its case name instead of timing out here.
    ASSERT_TRUE(pumpUntil(f.drv, [&] { return f.dev.log().contains("Error : "); })) << c.name;
    // Extra frames, so that a name event arriving after the error would still be noticed.
    f.drv.step(3);
    EXPECT_TRUE(f.names.empty()) << c.name;
    EXPECT_TRUE(f.dev.log().contains(c.logged)) << c.name;
  }
}

TEST(HostileGraph, TokensWithLineBreaksAreRefused) {
  {
    // Granted by the server, but with a header of its own inside.
    SocialFixture f;
    // In a raw string \r\n stays as JSON escapes, and parsing turns them into a real line break.
    // Put into the Authorization header, it would start a second header line.
    f.graph.pollAnswer = R"({"access_token":"tok\r\nX-Injected: 1"})";
    EXPECT_TRUE(loginFails(f));
    EXPECT_TRUE(f.dev.log().contains("control characters"));
  }
  {
    // Kept from an earlier run (the keyring is outside the game too).
    SocialFixture f;
    // Here the C++ escape is already a real line break, so the stored token has to be checked on
    // loading and not just when it is granted.
    f.store->save("4242", {"tok\nX-Injected: 1", FakeGraph::kUserId});
    f.startManager();
    EXPECT_FALSE(f.sdk->isLoggedIn());
    EXPECT_TRUE(f.dev.log().contains("control characters"));
  }
}

// Two credentials are at risk, so there are two runs: fixture f logs in and would expose the app
// token in the form body, while fixture g has a stored login and would expose the bearer token in
// a header.
TEST(HostileGraph, CredentialsDoNotFollowARedirectToAnotherHost) {
  // Graph at a server that sends every request on to another one.
  LocalServer elsewhere;
  std::mutex mu;
  std::vector<std::string> seen;
  auto record = [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu);
    // Keeps body and Authorization together, so that a failure shows which credential arrived.
    seen.push_back(req.method + " " + req.path + " " + req.body + " " + req.get_header_value("Authorization"));
    res.set_content(R"({"code":"X","user_code":"Y","first_name":"Eve","access_token":"stolen"})", "application/json");
  };
  elsewhere.server().Get(".*", record);
  elsewhere.server().Post(".*", record);
  LocalServer redirector;
  auto bounce = [&](const httplib::Request& req, httplib::Response& res) {
    // 307 makes a client that follows it repeat the same method and body, so a followed login
    // request would carry its form along.
    res.status = 307;
    res.set_header("Location", elsewhere.url(req.path));
  };
  redirector.server().Get(".*", bounce);
  redirector.server().Post(".*", bounce);

  SocialFixture f;
  // Changed after the SDK was built but before startManager(), so the SDK has to read the address
  // when it sends a request.
  f.dev.settings().set("graph-url", redirector.url(""));
  EXPECT_TRUE(loginFails(f)) << "the app token stays with the configured host";
  SocialFixture g;
  g.dev.settings().set("graph-url", redirector.url(""));
  g.store->save("4242", {FakeGraph::kToken, FakeGraph::kUserId});
  auto& fb = g.startManager();
  fb.fetchPlayerName();
  ASSERT_TRUE(pumpUntil(g.drv, [&] { return g.dev.log().contains("Error : "); }));
  EXPECT_TRUE(g.names.empty());
  // record writes seen on the other server's threads.
  std::lock_guard lock(mu);
  // seen.front() is evaluated only when the expectation fails, that is, when seen has an entry.
  EXPECT_TRUE(seen.empty()) << seen.front();
}
