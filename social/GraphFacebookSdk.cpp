#include "social/GraphFacebookSdk.h"

#include "social/net/AppConfig.h"
#include "social/net/Http.h"
#include "social/net/MainQueue.h"
#include "social/net/Workers.h"

namespace zepo {
namespace {

// Answers of the login-status poll.
enum class Poll { Granted, Pending, SlowDown, Expired, Refused };
struct PollAnswer {
  Poll state = Poll::Refused;
  std::string token;
  std::string message;
};

// The Graph form ({"error":{"message","error_subcode"}}) and the plain OAuth
// device-flow form ({"error":"authorization_pending"}) are both understood.
PollAnswer readPoll(const net::HttpResponse& res) {
  PollAnswer a;
  const auto j = nlohmann::json::parse(res.body, nullptr, false);
  if (j.is_object() && j.contains("access_token") && j["access_token"].is_string() && res.ok()) {
    a.state = Poll::Granted;
    a.token = j["access_token"].get<std::string>();
    return a;
  }
  if (j.is_object() && j.contains("error")) {
    const auto& e = j["error"];
    if (e.is_object()) {
      const long sub = e.value("error_subcode", 0L);
      a.message = e.value("error_user_msg", e.value("message", std::string("login refused")));
      if (sub == 1349174) a.state = Poll::Pending;
      else if (sub == 1349172) a.state = Poll::SlowDown;
      else if (sub == 1349152) a.state = Poll::Expired;
      return a;
    }
    if (e.is_string()) {
      const std::string code = e.get<std::string>();
      a.message = j.value("error_description", code);
      if (code == "authorization_pending") a.state = Poll::Pending;
      else if (code == "slow_down") a.state = Poll::SlowDown;
      else if (code == "expired_token") a.state = Poll::Expired;
      return a;
    }
  }
  a.message = res.ok() ? "unexpected login answer" : res.error;
  return a;
}

std::shared_ptr<FBResult> errorResult(std::string text, std::string raw = "") {
  auto r = std::make_shared<FBResult>();
  r->Error = std::move(text);
  r->RawResult = std::move(raw);
  return r;
}

std::string graphError(const nlohmann::json& j) {
  if (!j.is_object() || !j.contains("error")) return {};
  const auto& e = j["error"];
  if (e.is_object()) return e.value("message", std::string("Graph error"));
  if (e.is_string()) return e.get<std::string>();
  return "Graph error";
}

}  // namespace

struct GraphFacebookSdk::Attempt {
  FBCallback cb;
  std::vector<std::string> permissions;
  std::string code;
  double interval = 5;
  double expiresAt = 0;
  bool prompted = false;
  bool finished = false;
};

GraphFacebookSdk::GraphFacebookSdk(engine::Device& d, std::shared_ptr<TokenStore> store,
                                   std::shared_ptr<LoginPrompt> prompt)
    : mDevice(d), mStore(std::move(store)), mPrompt(std::move(prompt)) {}

std::string GraphFacebookSdk::graphUrl(const std::string& path) const {
  std::string base = mDevice.settings().get(config::kGraphUrl, config::kDefaultGraphUrl);
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (!path.empty() && path[0] == '/') return base + path;
  return base + "/" + path;
}

std::string GraphFacebookSdk::appToken() const {
  const std::string id = mDevice.settings().get(config::kFbAppId);
  const std::string client = mDevice.settings().get(config::kFbClientToken);
  return client.empty() ? id : id + "|" + client;
}

void GraphFacebookSdk::init(std::function<void()> onInitComplete, std::function<void(bool)> onHideUnity) {
  if (mInitialized || mInitializing) return;
  mInitializing = true;
  mOnHide = std::move(onHideUnity);
  std::weak_ptr<GraphFacebookSdk> weak = weak_from_this();
  auto store = mStore;
  const std::string appId = mDevice.settings().get(config::kFbAppId);
  net::workers(mDevice).run<std::optional<StoredLogin>>(
      mDevice, [store, appId](const std::atomic<bool>&) { return store->load(appId); },
      [weak, done = std::move(onInitComplete)](std::optional<StoredLogin> kept) {
        auto self = weak.lock();
        if (!self) return;
        if (kept && self->mToken.empty() && !kept->accessToken.empty()) {
          self->mToken = kept->accessToken;
          self->mUserId = kept->userId;
        }
        self->mInitializing = false;
        self->mInitialized = true;
        if (done) done();
      });
}

void GraphFacebookSdk::logInWithReadPermissions(const std::vector<std::string>& permissions, FBCallback cb) {
  if (mDevice.settings().get(config::kFbAppId).empty()) {
    cb(errorResult("no Facebook app id is set"));
    return;
  }
  if (mLogin) {
    cb(errorResult("a login is already running"));
    return;
  }
  auto a = std::make_shared<Attempt>();
  a->cb = std::move(cb);
  a->permissions = permissions;
  mLogin = a;
  requestCode(a);
}

void GraphFacebookSdk::requestCode(std::shared_ptr<Attempt> a) {
  std::string scope;
  for (auto& p : a->permissions) scope += (scope.empty() ? "" : ",") + p;
  auto req = net::HttpRequest::post(graphUrl("device/login"),
                                    net::formEncode({{"access_token", appToken()}, {"scope", scope}}),
                                    {"Content-Type: application/x-www-form-urlencoded"});
  std::weak_ptr<GraphFacebookSdk> weak = weak_from_this();
  net::fetch(mDevice, std::move(req), [weak, a](net::HttpResponse res) {
    auto self = weak.lock();
    if (!self || a->finished) return;
    const auto j = nlohmann::json::parse(res.body, nullptr, false);
    if (!res.ok() || !j.is_object() || !j.contains("code") || !j.contains("user_code")) {
      std::string why = graphError(j);
      if (why.empty()) why = res.ok() ? "no login code in the answer" : res.error;
      self->finish(a, errorResult(why));
      return;
    }
    a->code = j.value("code", "");
    a->interval = std::max(1.0, j.value("interval", 5.0));
    a->expiresAt = self->mDevice.time() + j.value("expires_in", 420.0);
    self->mPrompt->show(j.value("user_code", ""), j.value("verification_uri", ""), [weak, a] {
      auto s = weak.lock();
      if (!s || a->finished) return;
      auto r = std::make_shared<FBResult>();
      r->Cancelled = true;
      r->RawResult = R"({"cancelled":true})";
      r->ResultDictionary = {{"cancelled", true}};
      s->finish(a, r);
    });
    a->prompted = true;
    if (self->mOnHide) self->mOnHide(false);
    self->schedulePoll(a);
  });
}

void GraphFacebookSdk::schedulePoll(std::shared_ptr<Attempt> a) {
  std::weak_ptr<GraphFacebookSdk> weak = weak_from_this();
  net::mainQueue(mDevice).postAfter(a->interval, [weak, a] {
    if (auto self = weak.lock(); self && !a->finished) self->poll(a);
  });
}

void GraphFacebookSdk::poll(std::shared_ptr<Attempt> a) {
  if (mDevice.time() >= a->expiresAt) {
    finish(a, errorResult("the login code expired"));
    return;
  }
  auto req = net::HttpRequest::post(graphUrl("device/login_status"),
                                    net::formEncode({{"access_token", appToken()}, {"code", a->code}}),
                                    {"Content-Type: application/x-www-form-urlencoded"});
  std::weak_ptr<GraphFacebookSdk> weak = weak_from_this();
  net::fetch(mDevice, std::move(req), [weak, a](net::HttpResponse res) {
    auto self = weak.lock();
    if (!self || a->finished) return;
    PollAnswer ans = readPoll(res);
    switch (ans.state) {
      case Poll::Granted: self->fetchUserId(a, std::move(ans.token)); return;
      case Poll::SlowDown: a->interval += 5; [[fallthrough]];
      case Poll::Pending: self->schedulePoll(a); return;
      case Poll::Expired: self->finish(a, errorResult("the login code expired")); return;
      case Poll::Refused: self->finish(a, errorResult(ans.message)); return;
    }
  });
}

void GraphFacebookSdk::fetchUserId(std::shared_ptr<Attempt> a, std::string token) {
  auto req = net::HttpRequest::get(graphUrl("me?fields=id"));
  req.headers.push_back("Authorization: Bearer " + token);
  std::weak_ptr<GraphFacebookSdk> weak = weak_from_this();
  net::fetch(mDevice, std::move(req), [weak, a, token](net::HttpResponse res) {
    auto self = weak.lock();
    if (!self || a->finished) return;
    const auto j = nlohmann::json::parse(res.body, nullptr, false);
    std::string id;
    if (j.is_object() && j.contains("id")) id = j["id"].is_string() ? j["id"].get<std::string>() : j["id"].dump();
    if (!res.ok() || id.empty()) {
      std::string why = graphError(j);
      self->finish(a, errorResult(why.empty() ? (res.ok() ? "no user id in the answer" : res.error) : why));
      return;
    }
    self->mToken = token;
    self->mUserId = id;
    self->storeLogin(StoredLogin{token, id});
    auto r = std::make_shared<FBResult>();
    // The token stays out of the result: callers may show or log it.
    r->ResultDictionary = {{"user_id", id}, {"permissions", a->permissions}};
    r->RawResult = r->ResultDictionary.dump();
    self->finish(a, r);
  });
}

void GraphFacebookSdk::finish(const std::shared_ptr<Attempt>& a, std::shared_ptr<FBResult> r) {
  if (a->finished) return;
  a->finished = true;
  if (mLogin == a) mLogin.reset();
  if (a->prompted) {
    mPrompt->hide();
    if (mOnHide) mOnHide(true);
  }
  if (a->cb) a->cb(std::move(r));
}

void GraphFacebookSdk::logOut() {
  mToken.clear();
  mUserId.clear();
  storeLogin(std::nullopt);
}

void GraphFacebookSdk::storeLogin(std::optional<StoredLogin> login) {
  const uint64_t seq = ++mStoreSeq;
  auto order = mStoreOrder;
  auto store = mStore;
  const std::string appId = mDevice.settings().get(config::kFbAppId);
  net::workers(mDevice).run([order, store, appId, seq, login = std::move(login)](const std::atomic<bool>&) {
    std::lock_guard lock(order->mutex);
    if (seq <= order->applied) return;
    order->applied = seq;
    if (login)
      store->save(appId, *login);
    else
      store->clear(appId);
  });
}

void GraphFacebookSdk::graphGet(const std::string& query, FBCallback cb) {
  auto req = net::HttpRequest::get(graphUrl(query));
  if (!mToken.empty()) req.headers.push_back("Authorization: Bearer " + mToken);
  net::fetch(mDevice, std::move(req), [cb = std::move(cb)](net::HttpResponse res) {
    auto r = std::make_shared<FBResult>();
    r->RawResult = res.body;
    const auto j = nlohmann::json::parse(res.body, nullptr, false);
    if (j.is_object()) r->ResultDictionary = j;
    r->Error = graphError(j);
    if (r->Error.empty() && !res.ok()) r->Error = res.error;
    cb(r);
  });
}

FacebookSdk& facebookSdk(engine::Device& d) {
  auto& slot = d.context<FacebookSdkSlot>();
  if (!slot.sdk) slot.sdk = std::make_shared<GraphFacebookSdk>(d, makeTokenStore(), std::make_shared<DialogLoginPrompt>(d));
  return *slot.sdk;
}

}  // namespace zepo
