#pragma once
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The device's debug log. Lines are kept in memory (the newest `capacity`)
// so tests can read them; they go to stderr or a file only when asked.
// Lines often carry outside text, so what goes to a terminal or a file has
// its control bytes escaped and is cut at kEchoBytes.
class DebugLog {
 public:
  static constexpr size_t kEchoBytes = 2048;

  explicit DebugLog(size_t capacity = 20000) : mCapacity(capacity) {}
  ~DebugLog();
  DebugLog(const DebugLog&) = delete;
  DebugLog& operator=(const DebugLog&) = delete;

  void debug(std::string line);

  const std::deque<std::string>& lines() const { return mLines; }
  bool contains(std::string_view fragment) const;
  size_t count(std::string_view fragment) const;
  uint64_t total() const { return mTotal; }
  void clear() { mLines.clear(); }
  void setCapacity(size_t c);

  void echoToStderr(bool on) { mStderr = on; }
  // Appends every later line to `path`; false if it cannot be opened.
  bool echoToFile(const std::string& path);
  void setPrefix(std::string p) { mPrefix = std::move(p); }

 private:
  std::deque<std::string> mLines;
  size_t mCapacity;
  uint64_t mTotal = 0;
  bool mStderr = false;
  std::FILE* mFile = nullptr;
  std::string mPrefix;
};

}  // namespace engine
