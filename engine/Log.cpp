/*
 * Counts each line, echoes an escaped copy to the outputs that are on, and stores the unescaped
 * line in a bounded queue that can be searched.
 */
#include "engine/Log.h"

#include "engine/Utf8.h"

namespace engine {

DebugLog::~DebugLog() {
  if (mFile) std::fclose(mFile);
}

void DebugLog::debug(std::string line) {
  ++mTotal;
  if (mStderr || mFile) {
    const std::string shown = escapeForLog(line, kEchoBytes);
    if (mStderr) std::fprintf(stderr, "%s%s\n", mPrefix.c_str(), shown.c_str());
    if (mFile) {
      std::fprintf(mFile, "%s%s\n", mPrefix.c_str(), shown.c_str());
      // Flushed per line, so the line has left the process's buffer if it crashes next.
      std::fflush(mFile);
    }
  }
  // Also keeps pop_front() below off an empty queue.
  if (mCapacity == 0) return;
  if (mLines.size() >= mCapacity) mLines.pop_front();
  mLines.push_back(std::move(line));
}

bool DebugLog::contains(std::string_view fragment) const {
  for (auto& l : mLines)
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

// Counts matching lines, not occurrences: two hits in one line add 1.
size_t DebugLog::count(std::string_view fragment) const {
  size_t n = 0;
  for (auto& l : mLines)
    if (l.find(fragment) != std::string::npos) ++n;
  return n;
}

void DebugLog::setCapacity(size_t c) {
  mCapacity = c;
  while (mLines.size() > mCapacity) mLines.pop_front();
}

bool DebugLog::echoToFile(const std::string& path) {
  // The old file is closed even if the new one fails to open, which leaves file echo off.
  if (mFile) std::fclose(mFile);
  mFile = std::fopen(path.c_str(), "a");
  return mFile != nullptr;
}

}  // namespace engine
