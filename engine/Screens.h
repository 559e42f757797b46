#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Device;
class GameObject;

// Screens are built by name. A load takes effect at the end of the frame:
// every object that is not persistent is destroyed, then the builder fills
// a new screen root, which becomes active when it is complete. The root is
// scaled by kCanvasScale, so its children are laid out in canvas units.
class Screens {
 public:
  using Builder = std::function<void(Device&, GameObject& root)>;
  void registerScreen(std::string name, Builder b) { mBuilders[std::move(name)] = std::move(b); }
  bool has(const std::string& name) const { return mBuilders.count(name) != 0; }
  // False (and a debug line) for a name with no builder.
  bool load(const std::string& name);
  const std::string& current() const { return mCurrent; }
  // A persistent root that stays drawn over every screen (and first for
  // taps): each new screen is put under it.
  void keepOnTop(GameObject& root);
  bool loadPending() const { return !mPending.empty(); }

 private:
  friend class Device;
  explicit Screens(Device& d) : mDevice(d) {}
  void applyPending();
  Device& mDevice;
  std::map<std::string, Builder> mBuilders;
  std::string mCurrent;
  std::string mPending;
  std::vector<std::weak_ptr<GameObject>> mOnTop;
};

}  // namespace engine
