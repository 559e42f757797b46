#pragma once
#include <atomic>
#include <string>

namespace zepo::roomd {

// zepo-roomd --records DIR: each refereed game's record, one file a game,
// written when the game is over so nothing of a live game is on disk. The
// folder is the server's alone (0700) and each file its owner's (0600);
// the names are the server's own making, never a client's words.
class GameRecords {
 public:
  // False with `err` when the folder cannot be made or others may read it.
  bool open(const std::string& dir, std::string& err);
  // Writes one game; false when the file could not be written whole.
  bool write(const std::string& lines);
  const std::string& dir() const { return mDir; }

 private:
  std::string mDir;
  std::atomic<uint64_t> mNext{0};
};

}  // namespace zepo::roomd
