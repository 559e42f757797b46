/*
 * Carries out HTTP transfers with libcurl. perform runs one transfer on the calling thread; while
 * it runs, libcurl calls onBody to collect the answer and onProgress to ask whether to stop, and
 * either can end it through its return value. fetch runs perform on a worker and hands the
 * response back on the main loop.
 */
#include "net/Http.h"

#include <curl/curl.h>

#include "net/Workers.h"

namespace zepo::net {
namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};
// A local static is initialised once even if several workers make their first transfer together.
void ensureCurl() { static CurlGlobal g; }

struct Sink {
  std::string* body;
  size_t max;
  bool overflow = false;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t bytes = size * n;
  // The body never exceeds max, so the subtraction cannot wrap. With a max of 65536 and 60000
  // bytes held, a block of 5536 still fits and one of 5537 does not.
  if (bytes > sink->max - sink->body->size()) {
    // Returning less than given ends the transfer.
    sink->overflow = true;
    return 0;
  }
  sink->body->append(data, bytes);
  return bytes;
}

bool carriesCredentials(const HttpRequest& req) {
  if (req.credentials || req.method == "POST") return true;
  for (auto& h : req.headers)
    if (h.size() >= 14 && curl_strnequal(h.c_str(), "Authorization:", 14)) return true;
  return false;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* stop = static_cast<const std::atomic<bool>*>(user);
  // A value other than zero makes libcurl abort. Without a stop flag the transfer runs to its end.
  return stop && stop->load() ? 1 : 0;
}

}  // namespace

HttpResponse perform(const HttpRequest& req, const std::atomic<bool>* stop) {
  ensureCurl();
  HttpResponse res;
  // Checked before any handle exists, so this return has nothing to free.
  for (auto& line : req.headers)
    if (!isSafeHeaderValue(line)) {
      res.error = "a request header holds control characters; not sent";
      return res;
    }
  CURL* h = curl_easy_init();
  if (!h) {
    res.error = "cannot start a transfer";
    return res;
  }
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  for (auto& line : req.headers) headers = curl_slist_append(headers, line.c_str());

  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  const bool secret = carriesCredentials(req);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, secret ? 0L : 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its timeouts, which would not suit worker threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, req.timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, req.connectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  // Lives on this stack frame, which lasts until curl_easy_perform has returned.
  Sink sink{&res.body, req.maxBytes};
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  // Refused before the body when the server says how long it is.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.maxBytes));
  // Progress calls are off by default; without this line onProgress would not run and stop would
  // have no effect.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, stop);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  if (req.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer, so req.body must stay unchanged until the transfer ends. The
    // explicit size lets it contain zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(req.body.size()));
  }

  const CURLcode rc = curl_easy_perform(h);
  // Tested first, because a block refused by onBody reaches rc as a plain write error. The part
  // already received is discarded.
  if (sink.overflow || rc == CURLE_FILESIZE_EXCEEDED) {
    res.error = "the answer is larger than " + std::to_string(req.maxBytes) + " bytes";
    res.body.clear();
  } else if (rc != CURLE_OK) {
    res.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
  } else {
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &res.status);
    char* type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) res.contentType = type;
    // The body is kept here, so a caller can still read what the server said about the error.
    if (res.status >= 400) res.error = "HTTP " + std::to_string(res.status);
    else if (res.status >= 300 && res.status < 400 && secret)
      res.error = "HTTP " + std::to_string(res.status) + ": a redirect of a request with credentials is not followed";
  }
  // The list must outlast the transfer, as the handle only refers to it.
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  return res;
}

void fetch(engine::Device& d, HttpRequest req, std::function<void(HttpResponse)> done) {
  // Paired with endNetActivity in the completion below, which runs before the caller's callback.
  d.beginNetActivity();
  engine::Device* dev = &d;
  workers(d).run<HttpResponse>(
      d, [req = std::move(req)](const std::atomic<bool>& stop) { return perform(req, &stop); },
      [dev, done = std::move(done)](HttpResponse r) {
        dev->endNetActivity();
        done(std::move(r));
      });
}

std::string hostOf(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return {};
  std::string host;
  // An address without a scheme is not accepted, so the result stays empty.
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* h = nullptr;
    if (curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) {
      host = h;
      curl_free(h);
    }
  }
  curl_url_cleanup(u);
  return host;
}

}  // namespace zepo::net
