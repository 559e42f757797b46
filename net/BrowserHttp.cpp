// HTTP in the browser: the page's fetch(), under the same rules as the
// desktop's transfers: http and https only, a timeout, a cap on the body
// (the transfer is aborted past it), no redirect for a request that carries
// a secret, and header values without control characters.
#include <emscripten.h>

#include <unordered_map>

#include "net/Http.h"
#include "net/MainQueue.h"

// clang-format off
EM_JS(void, zepo_http_start, (int id, const char* method, const char* url, const char* headers, const char* body,
                              int bodyLen, int timeoutMs, int maxBytes, int noRedirect), {
  const h = new Headers();
  const lines = UTF8ToString(headers).split("\n");
  let bad = false;
  for (const l of lines) {
    // The C++ side ends each header with a newline, so the split leaves an empty last piece.
    if (!l) continue;
    // Splits at the first colon, so a value may hold colons of its own.
    const c = l.indexOf(":");
    if (c <= 0) continue;
    // append throws on a name or value the browser does not accept. The failure is only noted here
    // and reported from a timer, after the start call has returned.
    try { h.append(l.slice(0, c).trim(), l.slice(c + 1).trim()); } catch (e) { bad = true; }
  }
  const done = (status, bytes, type, err) => {
    const b = _malloc(bytes.length + 1);
    HEAPU8.set(bytes, b);
    const t = allocateUTF8(type), e = allocateUTF8(err);
    _zepo_http_done(id, status, b, bytes.length, t, e);
    _free(b); _free(t); _free(e);
  };
  if (bad) { setTimeout(() => done(0, new Uint8Array(0), "", "the request has a header the browser refuses"), 0); return; }
  const ctl = new AbortController();
  const timer = setTimeout(() => ctl.abort(), timeoutMs);
  const init = { method: UTF8ToString(method), headers: h, signal: ctl.signal, redirect: noRedirect ? "error" : "follow",
                 credentials: "omit" };
  if (init.method === "POST") init.body = HEAPU8.slice(body, body + bodyLen);
  (async () => {
    let res;
    try { res = await fetch(UTF8ToString(url), init); }
    catch (e) { clearTimeout(timer); done(0, new Uint8Array(0), "", ctl.signal.aborted ? "timed out" : "could not connect"); return; }
    const parts = [];
    let total = 0;
    try {
      // An answer without a body has no reader: the loop is skipped and an empty array is
      // delivered.
      const reader = res.body ? res.body.getReader() : null;
      while (reader) {
        const { value, done: end } = await reader.read();
        if (end) break;
        // Counts the bytes as fetch delivers them, already decompressed.
        total += value.length;
        // Exactly maxBytes still passes; one byte more ends the transfer. The parts read so far
        // are dropped, and the return keeps done from being called twice.
        if (total > maxBytes) { ctl.abort(); clearTimeout(timer); done(res.status, new Uint8Array(0), "", "the answer is larger than " + maxBytes + " bytes"); return; }
        parts.push(value);
      }
    } catch (e) { clearTimeout(timer); done(res.status, new Uint8Array(0), "", ctl.signal.aborted ? "timed out" : "the transfer broke off"); return; }
    clearTimeout(timer);
    const all = new Uint8Array(total);
    let at = 0;
    for (const p of parts) { all.set(p, at); at += p.length; }
    done(res.status, all, res.headers.get("content-type") || "", res.ok ? "" : "HTTP " + res.status);
  })();
});
EM_JS(int, zepo_url_host, (const char* url, char* out, int cap), {
  try {
    // Throws on an address that is not absolute, which makes hostOf return an empty string.
    const u = new URL(UTF8ToString(url));
    // An IPv6 host comes in brackets, which are removed: "[::1]" becomes "::1".
    const host = u.hostname; stringToUTF8(host.startsWith("[") ? host.slice(1, -1) : host, out, cap);
    return 1;
  } catch (e) { return 0; }
});
// clang-format on

namespace zepo::net {

namespace {

// What a running request needs to finish. The script side carries only the id; the shared queue
// state stays valid for posting even when the device is gone.
struct InFlight {
  std::shared_ptr<MainQueue::State> queue;
  engine::Device* device;
  std::function<void(HttpResponse)> done;
};
// An entry is added before the script starts and removed when it reports back.
std::unordered_map<int, InFlight> gInFlight;
int gNextId = 1;

// Decides whether redirects are refused. The 14 characters compared include the colon, so a longer
// name that merely begins alike does not match.
bool carriesCredentials(const HttpRequest& req) {
  if (req.credentials || req.method == "POST") return true;
  for (auto& h : req.headers)
    if (h.size() >= 14 && strncasecmp(h.c_str(), "authorization:", 14) == 0) return true;
  return false;
}

// The comparison is case-sensitive and anchored at the start of the address.
bool httpScheme(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

}  // namespace

HttpResponse perform(const HttpRequest&, const std::atomic<bool>*) {
  HttpResponse r;
  r.error = "blocking transfers are not available in the browser";
  return r;
}

void fetch(engine::Device& d, HttpRequest req, std::function<void(HttpResponse)> done) {
  auto queue = mainQueue(d).state();
  // Refusals go through the queue too, so the callback never runs inside fetch. It moves the
  // callback out, so it can be used only once and each use returns.
  auto refuse = [&](std::string why) {
    HttpResponse r;
    r.error = std::move(why);
    queue->post([done = std::move(done), r = std::move(r)]() mutable { done(std::move(r)); });
  };
  if (!httpScheme(req.url)) return refuse("only http and https are fetched");
  if (req.method != "GET" && req.method != "POST") return refuse("unsupported method");
  std::string headers;
  for (auto& h : req.headers) {
    // Newlines separate the headers in the joined text, so one inside a value would split it in
    // two.
    if (!isSafeHeaderValue(h)) return refuse("a header has control characters");
    headers += h + "\n";
  }
  // Comes after the checks: a refused request has no matching endNetActivity.
  d.beginNetActivity();
  const int id = gNextId++;
  gInFlight[id] = {queue, &d, std::move(done)};
  // Zero or less falls back to 30 s. The limit spans the whole request, body included.
  const long timeout = req.timeoutSeconds > 0 ? req.timeoutSeconds : 30;
  // The script copies the texts and the body before its first wait, so req may end with this
  // function. The cap at 1 << 30 keeps the size within an int.
  zepo_http_start(id, req.method.c_str(), req.url.c_str(), headers.c_str(), req.body.data(),
                  static_cast<int>(req.body.size()), static_cast<int>(timeout * 1000),
                  static_cast<int>(std::min<size_t>(req.maxBytes, 1u << 30)), carriesCredentials(req) ? 1 : 0);
}

std::string hostOf(const std::string& url) {
  char host[256] = {0};
  if (!zepo_url_host(url.c_str(), host, sizeof host)) return {};
  return host;
}

}  // namespace zepo::net

extern "C" EMSCRIPTEN_KEEPALIVE void zepo_http_done(int id, int status, const char* body, int len, const char* type,
                                                    const char* error) {
  using namespace zepo::net;
  auto it = gInFlight.find(id);
  if (it == gInFlight.end()) return;
  InFlight f = std::move(it->second);
  gInFlight.erase(it);
  HttpResponse r;
  r.status = status;
  // Copied with its length, since the script frees its buffers on return and a body may hold zero
  // bytes.
  r.body.assign(body, static_cast<size_t>(len));
  r.contentType = type;
  r.error = error;
  engine::Device* dev = f.device;
  // The device may be gone by now: the queue's state says so and drops it.
  f.queue->post([dev, done = std::move(f.done), r = std::move(r)]() mutable {
    dev->endNetActivity();
    done(std::move(r));
  });
}
