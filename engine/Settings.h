/*
 * Stores settings as strings by key and converts them to integers only when read.
 */
#pragma once
#include <map>
#include <optional>
#include <string>

namespace engine {

// Configuration carried by the device: ids, addresses, test switches.
class Settings {
 public:
  void set(const std::string& key, std::string value) { mValues[key] = std::move(value); }
  bool has(const std::string& key) const { return mValues.count(key) != 0; }
  // The fallback is for a missing key only; a stored value comes back as it is.
  std::string get(const std::string& key, const std::string& fallback = "") const {
    auto it = mValues.find(key);
    return it == mValues.end() ? fallback : it->second;
  }
  // The whole value must be a number: "12" gives 12, while "12px" gives the fallback. stoll throws
  // on text with no number or one out of range, and that also ends in the fallback.
  long long getInt(const std::string& key, long long fallback = 0) const {
    auto it = mValues.find(key);
    if (it == mValues.end()) return fallback;
    try {
      size_t used = 0;
      long long v = std::stoll(it->second, &used);
      return used == it->second.size() ? v : fallback;
    } catch (...) {
      return fallback;
    }
  }
  const std::map<std::string, std::string>& all() const { return mValues; }

 private:
  std::map<std::string, std::string> mValues;
};

}  // namespace engine
