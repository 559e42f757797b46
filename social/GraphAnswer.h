#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace zepo {

// Reads the members of a Graph answer by type. A member that is there with
// another type is a fault: the first one is kept in `fault` and the read
// gives nothing, so the caller fails the request instead of guessing.
class GraphAnswer {
 public:
  explicit GraphAnswer(const nlohmann::json& j) : mJson(j) {}

  bool isObject() const { return mJson.is_object(); }
  bool has(const char* key) const { return mJson.is_object() && mJson.contains(key); }
  // Text of at most `maxBytes` bytes.
  std::optional<std::string> text(const char* key, size_t maxBytes = 4096);
  // Any JSON number.
  std::optional<double> number(const char* key);
  // An integer (a JSON number without fraction).
  std::optional<long long> integer(const char* key);
  // Text, or an integer given as a number (ids come both ways).
  std::optional<std::string> id(const char* key);
  // A member object, read the same way (faults go to this reader).
  std::optional<GraphAnswer> object(const char* key);

  const std::string& fault() const { return *mFault; }
  bool ok() const { return mFault->empty(); }

 private:
  GraphAnswer(const nlohmann::json& j, std::shared_ptr<std::string> fault) : mJson(j), mFault(std::move(fault)) {}
  const nlohmann::json* member(const char* key) const;
  void wrong(const char* key, const char* want);

  const nlohmann::json& mJson;
  std::shared_ptr<std::string> mFault = std::make_shared<std::string>();
};

// The error text of a Graph answer ({"error":{"message":...}} or the OAuth
// form {"error":"code"}); empty when it reports none.
std::string graphError(const nlohmann::json& j);

}  // namespace zepo
