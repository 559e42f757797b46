#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Device.h"

namespace zepo::net {

// The largest answer a request takes unless it says otherwise: documents
// and API answers are small.
inline constexpr size_t kMaxAnswerBytes = 64 * 1024;

struct HttpRequest {
  std::string method = "GET";  // GET or POST
  std::string url;
  std::vector<std::string> headers;  // "Name: value"; control characters refuse the request
  std::string body;                  // POST body
  long timeoutSeconds = 30;
  long connectTimeoutSeconds = 10;
  // Past this many bytes of body (after decompression) the transfer stops
  // and fails.
  size_t maxBytes = kMaxAnswerBytes;
  // The request carries a secret (a token in a header or in the body). It
  // then follows no redirect: the secret goes to the address given and
  // nowhere else. A POST and a request with an Authorization header count
  // as such in any case.
  bool credentials = false;

  static HttpRequest get(std::string url) {
    HttpRequest r;
    r.url = std::move(url);
    return r;
  }
  static HttpRequest post(std::string url, std::string body, std::vector<std::string> headers = {}) {
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
  }
};

struct HttpResponse {
  long status = 0;
  std::string body;
  std::string contentType;
  // Empty on success; otherwise the transport's error or "HTTP <status>".
  std::string error;
  bool ok() const { return error.empty(); }
};

// Blocking transfer; only http and https, redirects followed (also only to
// http and https) unless the request carries credentials. Gives up early
// once `stop` becomes true.
HttpResponse perform(const HttpRequest& req, const std::atomic<bool>* stop = nullptr);

// A transfer on a worker thread, finished on the main loop. It counts as the
// device's network activity until then (headless frames keep to real time).
void fetch(engine::Device& d, HttpRequest req, std::function<void(HttpResponse)> done);

// The same, for step sequences: poll done() once per frame.
struct PendingResponse {
  bool done = false;
  HttpResponse response;
};
std::shared_ptr<PendingResponse> fetch(engine::Device& d, HttpRequest req);

// No control characters (CR and LF above all, which would start a header
// of their own); a tab is allowed.
bool isSafeHeaderValue(std::string_view s);

// Percent-encodes everything but the unreserved characters (RFC 3986).
std::string urlEncode(std::string_view s);
// "a=1&b=2" from pairs, each part percent-encoded.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);
// The host of an absolute address ("" when it has none).
std::string hostOf(const std::string& url);

}  // namespace zepo::net
