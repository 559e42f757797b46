/*
 * Reads typed members out of parsed JSON for the Graph code. An absent member gives nothing and is
 * no fault, while a member of the wrong type gives nothing and records one, so callers check ok()
 * after a group of reads. Nested readers share the fault text with their parent.
 */
#include "social/GraphAnswer.h"

#include <cmath>

namespace zepo {

// The pointer leads into the caller's JSON, which must outlive the reader.
const nlohmann::json* GraphAnswer::member(const char* key) const {
  if (!mJson.is_object()) return nullptr;
  auto it = mJson.find(key);
  return it == mJson.end() ? nullptr : &*it;
}

void GraphAnswer::wrong(const char* key, const char* want) {
  if (mFault->empty()) *mFault = std::string("\"") + key + "\" is not " + want;
}

std::optional<std::string> GraphAnswer::text(const char* key, size_t maxBytes) {
  const auto* m = member(key);
  if (!m) return std::nullopt;
  if (!m->is_string()) {
    wrong(key, "text");
    return std::nullopt;
  }
  const auto& s = m->get_ref<const std::string&>();
  // Counts bytes, not characters; exactly maxBytes is still accepted.
  if (s.size() > maxBytes) {
    wrong(key, ("text of at most " + std::to_string(maxBytes) + " bytes").c_str());
    return std::nullopt;
  }
  return s;
}

std::optional<double> GraphAnswer::number(const char* key) {
  const auto* m = member(key);
  if (!m) return std::nullopt;
  if (!m->is_number()) {
    wrong(key, "a number");
    return std::nullopt;
  }
  return m->get<double>();
}

std::optional<long long> GraphAnswer::integer(const char* key) {
  const auto* m = member(key);
  if (!m) return std::nullopt;
  if (m->is_number_integer()) return m->get<long long>();
  if (m->is_number_float()) {
    const double v = m->get<double>();
    // 5.0 is read as 5 and 5.5 is a fault. The limit stays below 2^53, up to which a double holds
    // every integer exactly.
    if (std::floor(v) == v && std::fabs(v) < 9e15) return static_cast<long long>(v);
  }
  wrong(key, "an integer");
  return std::nullopt;
}

std::optional<std::string> GraphAnswer::id(const char* key) {
  const auto* m = member(key);
  if (!m) return std::nullopt;
  // Written out as digits, so 123 and "123" give the same id.
  if (m->is_number_integer()) return m->dump();
  return text(key, 256);
}

std::optional<GraphAnswer> GraphAnswer::object(const char* key) {
  const auto* m = member(key);
  if (!m) return std::nullopt;
  if (!m->is_object()) {
    wrong(key, "an object");
    return std::nullopt;
  }
  // Hands over the same fault string, so ok() on the outer reader covers the inner reads too.
  return GraphAnswer(*m, mFault);
}

std::string graphError(const nlohmann::json& j) {
  // Unparsable JSON is not an object and reports no error here, so callers also look at the HTTP
  // status.
  if (!j.is_object() || !j.contains("error")) return {};
  const auto& e = j["error"];
  if (e.is_string()) return e.get<std::string>();
  if (e.is_object()) {
    GraphAnswer err(e);
    if (auto m = err.text("message")) return *m;
    if (!err.ok()) return "Graph error (" + err.fault() + ")";
  }
  return "Graph error";
}

}  // namespace zepo
