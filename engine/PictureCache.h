#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zepo {

// Decoded pixels, 8-bit RGBA rows top to bottom.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Pictures that did not come with the app (downloaded profile pictures),
// per device: `device.context<PictureCache>()`. An engine::Image whose
// sprite names an entry here shows it; the window looks sprite names up
// here before the app's resources. Main thread only.
class PictureCache {
 public:
  void put(const std::string& name, Picture p) {
    Entry& e = mEntries[name];
    e.picture = std::move(p);
    e.revision = ++mRevision;
  }
  const Picture* find(const std::string& name) const {
    auto it = mEntries.find(name);
    return it == mEntries.end() ? nullptr : &it->second.picture;
  }
  // Changes whenever the entry is replaced (0: no entry), so a renderer
  // knows when to upload it again.
  uint64_t revision(const std::string& name) const {
    auto it = mEntries.find(name);
    return it == mEntries.end() ? 0 : it->second.revision;
  }
  bool erase(const std::string& name) { return mEntries.erase(name) != 0; }
  size_t size() const { return mEntries.size(); }

 private:
  struct Entry {
    Picture picture;
    uint64_t revision = 0;
  };
  std::map<std::string, Entry> mEntries;
  uint64_t mRevision = 0;
};

}  // namespace zepo
