#include "net/Http.h"

// The parts of HTTP shared by the desktop's transfers and the browser's.
namespace zepo::net {

// A transfer to poll, for callers that look each frame rather than wait.
std::shared_ptr<PendingResponse> fetch(engine::Device& d, HttpRequest req) {
  auto pending = std::make_shared<PendingResponse>();
  fetch(d, std::move(req), [pending](HttpResponse r) {
    pending->response = std::move(r);
    pending->done = true;
  });
  return pending;
}

bool isSafeHeaderValue(std::string_view s) {
  for (unsigned char c : s)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

std::string urlEncode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    out += urlEncode(k) + '=' + urlEncode(v);
  }
  return out;
}

}  // namespace zepo::net
