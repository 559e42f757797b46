#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Device.h"

namespace zepo::net {

struct HttpRequest {
  std::string method = "GET";  // GET or POST
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;                  // POST body
  long timeoutSeconds = 30;
  long connectTimeoutSeconds = 10;
  // Bodies longer than this fail the request (0: no limit).
  size_t maxBytes = 0;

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
// http and https). Gives up early once `stop` becomes true.
HttpResponse perform(const HttpRequest& req, const std::atomic<bool>* stop = nullptr);

// A transfer on a worker thread, finished on the main loop.
void fetch(engine::Device& d, HttpRequest req, std::function<void(HttpResponse)> done);

// The same, for step sequences: poll done() once per frame.
struct PendingResponse {
  bool done = false;
  HttpResponse response;
};
std::shared_ptr<PendingResponse> fetch(engine::Device& d, HttpRequest req);

// Percent-encodes everything but the unreserved characters (RFC 3986).
std::string urlEncode(std::string_view s);
// "a=1&b=2" from pairs, each part percent-encoded.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);
// The host of an absolute address ("" when it has none).
std::string hostOf(const std::string& url);

}  // namespace zepo::net
