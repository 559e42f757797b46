/*
 * Logs a player in by showing a code and polling Graph until it is granted, refused or expired,
 * then sends Graph queries with the token gained. One shared attempt passes from asking for the
 * code to polling and on to reading the user id; once it exists, its outcome is reported through
 * finish. Token and user id live in memory, are first filled from the token store by init, and are
 * mirrored back to it by worker jobs.
 */
#include "social/GraphFacebookSdk.h"

#include <algorithm>

#include "social/GraphAnswer.h"
#include "net/AppConfig.h"
#include "net/Http.h"
#include "net/MainQueue.h"
#include "net/Workers.h"

namespace zepo {
namespace {

// Answers of the login-status poll.
enum class Poll { Granted, Pending, SlowDown, Expired, Refused };
// Starts as Refused, so an answer that readPoll cannot place ends the login instead of polling on.
struct PollAnswer {
  Poll state = Poll::Refused;
  std::string token;
  std::string message;
};

// Graph's error subcodes of the device-login poll.
constexpr long long kPending = 1349174, kSlowDown = 1349172, kExpired = 1349152;

// The Graph form ({"error":{"message","error_subcode"}}) and the plain OAuth
// device-flow form ({"error":"authorization_pending"}) are both understood.
// Anything of another type refuses the login.
PollAnswer readPoll(const net::HttpResponse& res) {
  PollAnswer a;
  // A body that is not JSON gives a discarded value here, not an exception; has() is then false
  // throughout and the last lines refuse the login.
  const auto j = nlohmann::json::parse(res.body, nullptr, false);
  GraphAnswer ans(j);
  auto refused = [&](const std::string& why) {
    a.state = Poll::Refused;
    a.message = "login answer: " + why;
    return a;
  };
  // A token counts only in a successful response; otherwise the error branches decide.
  if (ans.has("access_token") && res.ok()) {
    auto token = ans.text("access_token");
    if (!ans.ok()) return refused(ans.fault());
    // It goes into a header of every later request.
    if (token->empty() || !net::isSafeHeaderValue(*token))
      return refused("the access token is empty or holds control characters");
    a.state = Poll::Granted;
    a.token = *token;
    return a;
  }
  // has() must come first, since operator[] on a const json needs the key to exist. Faults inside
  // the nested object land in ans, so the one ok() check below covers both levels.
  if (ans.has("error") && j["error"].is_object()) {
    auto e = ans.object("error");
    const long long sub = e->integer("error_subcode").value_or(0);
    auto msg = e->text("error_user_msg");
    if (!msg) msg = e->text("message");
    if (!ans.ok()) return refused(ans.fault());
    a.message = msg.value_or("login refused");
    // Any other subcode, or none (read as 0), leaves the state at Refused.
    if (sub == kPending) a.state = Poll::Pending;
    else if (sub == kSlowDown) a.state = Poll::SlowDown;
    else if (sub == kExpired) a.state = Poll::Expired;
    return a;
  }
  if (ans.has("error")) {
    const auto code = ans.text("error");
    const auto description = ans.text("error_description");
    if (!ans.ok()) return refused(ans.fault());
    // Without a description the bare code becomes the message: {"error":"access_denied"} is
    // Refused with "access_denied".
    a.message = description.value_or(*code);
    if (*code == "authorization_pending") a.state = Poll::Pending;
    else if (*code == "slow_down") a.state = Poll::SlowDown;
    else if (*code == "expired_token") a.state = Poll::Expired;
    return a;
  }
  a.message = res.ok() ? "unexpected login answer" : res.error;
  return a;
}

// Callers tell failure by a non-empty Error, so an empty text here would read as success.
std::shared_ptr<FBResult> errorResult(std::string text, std::string raw = "") {
  auto r = std::make_shared<FBResult>();
  r->Error = std::move(text);
  r->RawResult = std::move(raw);
  return r;
}

// Every Graph request carries the app's or the player's token.
net::HttpRequest graphPost(std::string url, const std::vector<std::pair<std::string, std::string>>& form) {
  auto req = net::HttpRequest::post(std::move(url), net::formEncode(form),
                                    {"Content-Type: application/x-www-form-urlencoded"});
  req.credentials = true;
  return req;
}

// The login code and where to enter it, as the player will see them.
struct LoginCode {
  std::string code, userCode, verificationUri;
  double interval = 5, expiresIn = 420;
};

std::optional<LoginCode> readLoginCode(const nlohmann::json& j, std::string& why) {
  GraphAnswer ans(j);
  LoginCode c;
  // The reader keeps the first fault, so one ok() check after all five reads is enough. A missing
  // address, interval or lifetime falls back to a default, but a missing or empty code fails.
  auto code = ans.text("code");
  auto userCode = ans.text("user_code", 64);
  auto uri = ans.text("verification_uri", 1024);
  auto interval = ans.number("interval");
  auto expires = ans.number("expires_in");
  if (!ans.ok()) {
    why = "login answer: " + ans.fault();
    return std::nullopt;
  }
  if (!code || !userCode || code->empty() || userCode->empty()) {
    why = "no login code in the answer";
    return std::nullopt;
  }
  c.code = *code;
  c.userCode = *userCode;
  c.verificationUri = uri.value_or("");
  // Within reason, whatever the server says: a poll at least every minute,
  // a code for at most an hour.
  c.interval = std::clamp(interval.value_or(5.0), 1.0, 60.0);
  // For example, a lifetime of 86400 is cut to 3600, and a negative one becomes 0, so the first
  // poll ends the login as expired.
  c.expiresIn = std::clamp(expires.value_or(420.0), 0.0, 3600.0);
  return c;
}

}  // namespace

// State of one login, shared by its network, timer and cancel callbacks. Each of them checks
// finished before going on, so a late answer after a cancel does nothing. expiresAt is on the
// clock of mDevice.time().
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

// Joins with exactly one slash: base "b//" and path "/me" give "b/me". The setting is read on each
// call, so a change applies from the next request.
std::string GraphFacebookSdk::graphUrl(const std::string& path) const {
  std::string base = mDevice.settings().get(config::kGraphUrl, config::kDefaultGraphUrl);
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (!path.empty() && path[0] == '/') return base + path;
  return base + "/" + path;
}

// Id 12 with client token ab gives "12|ab"; without a client token the id stands alone.
std::string GraphFacebookSdk::appToken() const {
  const std::string id = mDevice.settings().get(config::kFbAppId);
  const std::string client = mDevice.settings().get(config::kFbClientToken);
  return client.empty() ? id : id + "|" + client;
}

// A call during or after the first initialization returns without calling its onInitComplete.
void GraphFacebookSdk::init(std::function<void()> onInitComplete, std::function<void(bool)> onHideUnity) {
  if (mInitialized || mInitializing) return;
  mInitializing = true;
  mOnHide = std::move(onHideUnity);
  std::weak_ptr<GraphFacebookSdk> weak = weak_from_this();
  auto store = mStore;
  const std::string appId = mDevice.settings().get(config::kFbAppId);
  // The loading job gets the store and app id by value and touches no member of this object, which
  // may be gone before the job ends.
  net::workers(mDevice).run<std::optional<StoredLogin>>(
      mDevice, [store, appId](const std::atomic<bool>&) { return store->load(appId); },
      [weak, done = std::move(onInitComplete)](std::optional<StoredLogin> kept) {
        auto self = weak.lock();
        if (!self) return;
        if (kept && !net::isSafeHeaderValue(kept->accessToken)) {
          self->mDevice.log().debug("the kept login's token holds control characters; not used");
          kept.reset();
        }
        // A login completed while the store was being read is newer, so the kept one must not
        // replace it.
        if (kept && self->mToken.empty() && !kept->accessToken.empty()) {
          self->mToken = kept->accessToken;
          self->mUserId = kept->userId;
        }
        self->mInitializing = false;
        self->mInitialized = true;
        if (done) done();
      });
}

// Both early refusals call cb before this function returns and leave a running login untouched.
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
  // From here until finish clears it, mLogin turns away a second login.
  mLogin = a;
  requestCode(a);
}

void GraphFacebookSdk::requestCode(std::shared_ptr<Attempt> a) {
  std::string scope;
  // Permissions "public_profile" and "email" become "public_profile,email".
  for (auto& p : a->permissions) scope += (scope.empty() ? "" : ",") + p;
  auto req = graphPost(graphUrl("device/login"), {{"access_token", appToken()}, {"scope", scope}});
  // The SDK is held weakly so a pending request does not keep it alive; the attempt is held
  // strongly because its callbacks are what carry it along.
  std::weak_ptr<GraphFacebookSdk> weak = weak_from_this();
  net::fetch(mDevice, std::move(req), [weak, a](net::HttpResponse res) {
    auto self = weak.lock();
    if (!self || a->finished) return;
    const auto j = nlohmann::json::parse(res.body, nullptr, false);
    std::string why = graphError(j);
    std::optional<LoginCode> code;
    // A failed read fills why itself. Otherwise why holds Graph's own error, with the transport's
    // error as the fallback below.
    if (res.ok() && why.empty()) code = readLoginCode(j, why);
    if (!code) {
      if (why.empty()) why = res.error;
      self->finish(a, errorResult(why));
      return;
    }
    a->code = code->code;
    a->interval = code->interval;
    a->expiresAt = self->mDevice.time() + code->expiresIn;
    // A cancel carries no Error, so callers recognise it by Cancelled and finish logs no failure.
    self->mPrompt->show(code->userCode, code->verificationUri, [weak, a] {
      auto s = weak.lock();
      if (!s || a->finished) return;
      auto r = std::make_shared<FBResult>();
      r->Cancelled = true;
      r->RawResult = R"({"cancelled":true})";
      r->ResultDictionary = {{"cancelled", true}};
      s->finish(a, r);
    });
    // finish hides the prompt and reports the game as shown again only when this is set, which
    // pairs it with the mOnHide(false) below.
    a->prompted = true;
    if (self->mOnHide) self->mOnHide(false);
    self->schedulePoll(a);
  });
}

// The next poll is scheduled only once the previous answer is in, so the polls of an attempt do
// not overlap.
void GraphFacebookSdk::schedulePoll(std::shared_ptr<Attempt> a) {
  std::weak_ptr<GraphFacebookSdk> weak = weak_from_this();
  net::mainQueue(mDevice).postAfter(a->interval, [weak, a] {
    if (auto self = weak.lock(); self && !a->finished) self->poll(a);
  });
}

void GraphFacebookSdk::poll(std::shared_ptr<Attempt> a) {
  // Checked against the device's clock before asking, so the login ends even if the server keeps
  // answering "pending".
  if (mDevice.time() >= a->expiresAt) {
    finish(a, errorResult("the login code expired"));
    return;
  }
  auto req = graphPost(graphUrl("device/login_status"), {{"access_token", appToken()}, {"code", a->code}});
  std::weak_ptr<GraphFacebookSdk> weak = weak_from_this();
  net::fetch(mDevice, std::move(req), [weak, a](net::HttpResponse res) {
    auto self = weak.lock();
    if (!self || a->finished) return;
    PollAnswer ans = readPoll(res);
    switch (ans.state) {
      case Poll::Granted: self->fetchUserId(a, std::move(ans.token)); return;
      // The longer wait holds for all later polls of this attempt: 5 becomes 10, then 15.
      case Poll::SlowDown: a->interval += 5; [[fallthrough]];
      case Poll::Pending: self->schedulePoll(a); return;
      case Poll::Expired: self->finish(a, errorResult("the login code expired")); return;
      case Poll::Refused: self->finish(a, errorResult(ans.message)); return;
    }
  });
}

// The token is only passed along until the user id is known. A failure here therefore leaves the
// previous login state as it was.
void GraphFacebookSdk::fetchUserId(std::shared_ptr<Attempt> a, std::string token) {
  auto req = net::HttpRequest::get(graphUrl("me?fields=id"));
  req.headers.push_back("Authorization: Bearer " + token);
  req.credentials = true;
  std::weak_ptr<GraphFacebookSdk> weak = weak_from_this();
  net::fetch(mDevice, std::move(req), [weak, a, token](net::HttpResponse res) {
    auto self = weak.lock();
    if (!self || a->finished) return;
    const auto j = nlohmann::json::parse(res.body, nullptr, false);
    GraphAnswer ans(j);
    const std::string id = ans.id("id").value_or("");
    // The first reason found is the one reported: Graph's error, a member of the wrong type, the
    // transport's error, then a missing id.
    std::string why = graphError(j);
    if (why.empty() && !ans.ok()) why = "user answer: " + ans.fault();
    if (why.empty() && !res.ok()) why = res.error;
    if (why.empty() && id.empty()) why = "no user id in the answer";
    if (!why.empty()) {
      self->finish(a, errorResult(why));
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

// The caller must pass its own pointer, not mLogin itself: the reset below would empty it while it
// is still needed.
void GraphFacebookSdk::finish(const std::shared_ptr<Attempt>& a, std::shared_ptr<FBResult> r) {
  if (a->finished) return;
  // Set before anything is called, so a call that leads back here returns at once.
  a->finished = true;
  if (r && !r->Error.empty()) mDevice.log().debug("login failed: " + r->Error);
  // Cleared, and the prompt hidden, before the callback runs, so the callback can start a new
  // login whose prompt stays up.
  if (mLogin == a) mLogin.reset();
  if (a->prompted) {
    mPrompt->hide();
    if (mOnHide) mOnHide(true);
  }
  if (a->cb) a->cb(std::move(r));
}

// Sends nothing to Graph; it only forgets the login in memory and queues the clearing of the
// store.
void GraphFacebookSdk::logOut() {
  mToken.clear();
  mUserId.clear();
  storeLogin(std::nullopt);
}

// Numbers are given in call order and checked under the lock. If a save gets 1 and a logout 2 but
// the logout runs first, applied is 2 and the save is skipped, so the old login does not come
// back.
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

// While logged out the query goes without an Authorization header. The callback does not use this
// object, so cb is answered even if the SDK is gone by then.
void GraphFacebookSdk::graphGet(const std::string& query, FBCallback cb) {
  auto req = net::HttpRequest::get(graphUrl(query));
  if (!mToken.empty()) req.headers.push_back("Authorization: Bearer " + mToken);
  req.credentials = true;
  net::fetch(mDevice, std::move(req), [cb = std::move(cb)](net::HttpResponse res) {
    auto r = std::make_shared<FBResult>();
    r->RawResult = res.body;
    const auto j = nlohmann::json::parse(res.body, nullptr, false);
    // Anything but a JSON object leaves the dictionary an empty object; the raw body is kept
    // either way.
    if (j.is_object()) r->ResultDictionary = j;
    r->Error = graphError(j);
    if (r->Error.empty() && !res.ok()) r->Error = res.error;
    cb(r);
  });
}

FacebookSdk& facebookSdk(engine::Device& d) {
  auto& slot = d.context<FacebookSdkSlot>();
  // It must be owned by a shared_ptr: without one weak_from_this() is empty and the callbacks
  // would drop their answers.
  if (!slot.sdk) slot.sdk = std::make_shared<GraphFacebookSdk>(d, makeTokenStore(), std::make_shared<DialogLoginPrompt>(d));
  return *slot.sdk;
}

}  // namespace zepo
