/*
 * Lets the social code run against an HTTP server on this machine in place of the real Graph
 * service. FakeGraph answers from its public fields, so a test sets those, drives a login or a
 * name query through SocialFixture, then reads back what was asked. The login counters and
 * recorded values are written by handlers on the server's threads, hence the mutex. SocialFixture
 * wires the server, device, SDK and event counters; startManager() then creates the FBManager and
 * has to run before a test uses it.
 */
#pragma once
#include <chrono>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "LocalServer.h"
#include "engine/HeadlessDriver.h"
#include "social/FBManager.h"
#include "social/GraphFacebookSdk.h"
#include "social/LoginPrompt.h"
#include "social/TokenStore.h"

namespace zepo::testing {

// A stand-in for the Graph service: device login, /me, the first-name query.
class FakeGraph {
 public:
  // What login_status answers after `pendingPolls` pending answers.
  enum class Outcome { Grant, Refuse, Expire, RfcDenied, Pending };

  static constexpr const char* kToken = "tok-SECRET-0123456789";
  static constexpr const char* kUserId = "1001";

  // The handlers capture this and read the fields on each request, so a test can change an answer
  // between two logins without registering anything again.
  explicit FakeGraph(LocalServer& srv) : mSrv(srv) {
    auto& s = srv.server();
    s.Post("/device/login", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      // Counted and recorded before codeAnswer is looked at, so a test that replaces the answer
      // can still check what was sent.
      ++codeRequests;
      loginForm = req.body;
      accessTokenSent = req.get_param_value("access_token");
      scopeSent = req.get_param_value("scope");
      if (!codeAnswer.empty()) return res.set_content(codeAnswer, "application/json");
      res.set_content(nlohmann::json{{"code", "DEV123"},
                                     {"user_code", "ABCD-1234"},
                                     {"verification_uri", "https://login.test/device"},
                                     {"expires_in", expiresIn},
                                     {"interval", 1}}
                          .dump(),
                      "application/json");
    });
    s.Post("/device/login_status", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      ++polls;
      // A poll with the wrong code still counts in polls, but it ends here with an error that is
      // not the pending one.
      if (req.get_param_value("code") != "DEV123") {
        res.status = 400;
        res.set_content(R"({"error":{"message":"bad code","error_subcode":1}})", "application/json");
        return;
      }
      // A set pollAnswer overrides both pendingPolls and outcome. Its status stays 200 unless
      // pollStatus is changed too, so an error body can arrive with a success status.
      if (!pollAnswer.empty()) {
        res.status = pollStatus;
        return res.set_content(pollAnswer, "application/json");
      }
      // polls already includes this request. With pendingPolls = 2, polls 1 and 2 are answered as
      // pending and poll 3 gets the outcome. The count is not reset between logins on one fixture.
      if (polls <= pendingPolls || outcome == Outcome::Pending) {
        res.status = 400;
        res.set_content(R"({"error":{"message":"pending","code":31,"error_subcode":1349174}})", "application/json");
        return;
      }
      switch (outcome) {
        case Outcome::Grant:
          res.set_content(nlohmann::json{{"access_token", kToken}, {"expires_in", 5000}}.dump(), "application/json");
          break;
        case Outcome::Refuse:
          res.status = 400;
          res.set_content(R"({"error":{"message":"The user declined the login","code":190,"error_subcode":460}})",
                          "application/json");
          break;
        case Outcome::Expire:
          res.status = 400;
          res.set_content(R"({"error":{"message":"expired","code":31,"error_subcode":1349152}})", "application/json");
          break;
        // Here "error" is a plain string, as in standard OAuth answers, and not the object the
        // other refusals use. The client has to understand both shapes.
        case Outcome::RfcDenied:
          res.status = 400;
          res.set_content(R"({"error":"access_denied","error_description":"denied by the player"})",
                          "application/json");
          break;
        // Already answered above; listed so that the switch covers the whole enum.
        case Outcome::Pending: break;
      }
    });
    s.Get("/me", [this](const httplib::Request& req, httplib::Response& res) {
      // Checked before meAnswer, so a replaced answer is seen only by a request that carries the
      // right token.
      if (!authorized(req)) return unauthorized(res);
      if (!meAnswer.empty()) return res.set_content(meAnswer, "application/json");
      res.set_content(nlohmann::json{{"id", kUserId}}.dump(), "application/json");
    });
    s.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
      {
        // Recorded before the token is checked, so refused queries show up in nameQueries as well.
        // The lock covers just the push.
        std::lock_guard lock(mu);
        nameQueries.push_back(req.get_param_value("id"));
      }
      if (!authorized(req)) return unauthorized(res);
      // The whole value has to match: a request for other or further fields gets an empty 400.
      if (req.get_param_value("fields") != "first_name") {
        res.status = 400;
        return;
      }
      if (!nameAnswer.empty()) {
        res.status = nameStatus;
        return res.set_content(nameAnswer, "application/json");
      }
      res.set_content(nlohmann::json{{"first_name", firstName}, {"id", req.get_param_value("id")}}.dump(),
                      "application/json");
    });
  }

  bool authorized(const httplib::Request& req) {
    // Compares the full header value; a request without the header yields an empty string and is
    // refused.
    return req.get_header_value("Authorization") == std::string("Bearer ") + kToken;
  }
  static void unauthorized(httplib::Response& res) {
    res.status = 401;
    res.set_content(R"({"error":{"message":"Invalid OAuth access token.","type":"OAuthException","code":190}})",
                    "application/json");
  }
  int pollCount() {
    std::lock_guard lock(mu);
    return polls;
  }

  std::mutex mu;
  Outcome outcome = Outcome::Grant;
  int pendingPolls = 2;
  int expiresIn = 300;
  int codeRequests = 0, polls = 0;
  std::string loginForm, accessTokenSent, scopeSent;
  std::string firstName = "Ada";
  // When set, the answers given instead of the usual ones.
  std::string codeAnswer, pollAnswer, meAnswer, nameAnswer;
  int pollStatus = 200, nameStatus = 200;
  std::vector<std::string> nameQueries;

 private:
  LocalServer& mSrv;
};

// A device with the Graph SDK pointed at a local server and an FBManager.
struct SocialFixture {
  // The order of these members matters, because they are built from top to bottom: graph registers
  // its handlers on srv, and drv takes dev.
  LocalServer srv;
  FakeGraph graph{srv};
  engine::Device dev;
  engine::HeadlessDriver drv{dev};
  std::shared_ptr<MemoryTokenStore> store = std::make_shared<MemoryTokenStore>();
  std::shared_ptr<GraphFacebookSdk> sdk;
  int success = 0, failure = 0, logout = 0;
  std::vector<std::string> names;

  // The process id keeps parallel test runs apart, and the clock count keeps apart the fixtures of
  // one process.
  std::filesystem::path dataDir = std::filesystem::temp_directory_path() /
                                  ("zepo-social-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));

  explicit SocialFixture(bool withAppId = true) {
    std::filesystem::create_directories(dataDir);
    dev.settings().set("data-dir", dataDir.string());
    // Without this setting the SDK has no app id, which is the case a login has to refuse before
    // sending anything.
    if (withAppId) dev.settings().set("fb-app-id", "4242");
    dev.settings().set("fb-client-token", "clienttok");
    dev.settings().set("graph-url", srv.url(""));
    sdk = std::make_shared<GraphFacebookSdk>(dev, store, std::make_shared<DialogLoginPrompt>(dev));
    // The FBManager finds its SDK through this slot, while startManager() waits on the sdk member.
    // A test that swaps the SDK has to replace both.
    dev.context<FacebookSdkSlot>().sdk = sdk;
    auto& ev = FBManager::events(dev);
    // Subscribed before any FBManager exists, so the success raised during start-up is counted
    // too.
    ev.onFBLoginSuccess.subscribe([this] { ++success; });
    ev.onFBLoginFailure.subscribe([this] { ++failure; });
    ev.onFBLogoutSuccess.subscribe([this] { ++logout; });
    ev.onFBNameRecvd.subscribe([this](std::string n) { names.push_back(n); });
  }
  ~SocialFixture() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
  }
  // Initialisation finishes over several frames, so the driver is pumped until the SDK reports it,
  // and one more step lets the results be delivered. On return the start-up success has normally
  // been counted, so tests that count login results reset success to 0 first.
  FBManager& startManager() {
    auto& fb = dev.create("FBManager").addComponent<FBManager>();
    pumpUntil(drv, [&] { return sdk->isInitialized(); });
    drv.step();
    return fb;
  }
  // The login dialog, shown or not (null before the first login).
  engine::GameObject* prompt() {
    for (auto& r : dev.roots())
      if (r->name() == "FBLoginDialog") return r.get();
    return nullptr;
  }
};

}  // namespace zepo::testing
