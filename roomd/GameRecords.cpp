/*
 * Stores each batch of record lines as a new file in one private folder, which must pass the
 * checks in `open` before `write` accepts anything.
 */
#include "roomd/GameRecords.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zepo::roomd {

bool GameRecords::open(const std::string& dir, std::string& err) {
  if (dir.empty()) {
    err = "no folder given";
    return false;
  }
  // An existing path passes here even if it is a plain file, so its type is checked next.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    err = dir + ": " + std::strerror(errno);
    return false;
  }
  // `lstat` does not follow a symbolic link, so a link to a folder is refused too.
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    err = dir + ": not a folder";
    return false;
  }
  // A record tells every hand: nobody else may look in.
  if ((st.st_mode & 077) != 0 || st.st_uid != ::geteuid()) {
    err = dir + ": must be this user's and closed to others (chmod 700)";
    return false;
  }
  mDir = dir;
  return true;
}

bool GameRecords::write(const std::string& lines) {
  if (mDir.empty()) return false;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // The counter keeps names apart within one millisecond; should a name exist anyway, O_EXCL fails
  // instead of overwriting.
  const std::string path =
      mDir + "/game-" + std::to_string(ms) + "-" + std::to_string(mNext.fetch_add(1)) + ".jsonl";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  // One call may take only part of the data, so the loop resumes at `done`.
  while (done < lines.size()) {
    const ssize_t n = ::write(fd, lines.data() + done, lines.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == lines.size() && ::close(fd) == 0;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

}  // namespace zepo::roomd
