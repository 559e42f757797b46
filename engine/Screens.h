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
  // Canvas units along the bottom that something drawn over every screen
  // (a banner) takes: the screen is scaled down into the space above them,
  // so none of its controls lies under it.
  void setBottomInset(float units);
  float bottomInset() const { return mBottomInset; }

 private:
  friend class Device;
  explicit Screens(Device& d) : mDevice(d) {}
  void applyPending();
  void fitRoot(GameObject& root) const;
  Device& mDevice;
  std::map<std::string, Builder> mBuilders;
  std::string mCurrent;
  std::string mPending;
  std::vector<std::weak_ptr<GameObject>> mOnTop;
  std::weak_ptr<GameObject> mRoot;
  float mBottomInset = 0;
};

}  // namespace engine
