#pragma once
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"

namespace engine {

class Component;
class Device;
class GameObject;
using ObjRef = Ref<GameObject>;

// A visual object: a node of the scene tree with a 2D transform (positions
// in canvas units, y up, rotation in degrees about the axis out of the
// screen), a size used for drawing and hit tests, and components.
class GameObject : public std::enable_shared_from_this<GameObject> {
 public:
  GameObject(Device& device, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  Device& device() const { return *mDevice; }
  const std::string& name() const { return mName; }
  void setName(std::string n) { mName = std::move(n); }
  ObjRef ref() { return ObjRef(shared_from_this()); }

  // Alive until destroyed; false as soon as destroy() was called.
  bool isAlive() const { return !mDestroyPending && !mDestroyed; }

  // --- hierarchy
  GameObject* parent() const { return mParent; }
  const std::vector<std::shared_ptr<GameObject>>& children() const { return mChildren; }
  size_t childCount() const { return mChildren.size(); }
  GameObject* child(size_t i) const { return i < mChildren.size() ? mChildren[i].get() : nullptr; }
  // Moves under `parent` (nullptr: a root of the scene). With keepWorld the
  // world position, rotation and scale stay as they were.
  void setParent(GameObject* parent, bool keepWorld = true);
  // Finds a descendant by a path of names ("dlg/code"), inactive ones too.
  GameObject* find(std::string_view path) const;
  bool isChildOf(const GameObject* ancestor) const;

  // --- drawing order among siblings (later siblings draw on top)
  int siblingIndex() const;
  void setSiblingIndex(int index);
  void toFront();  // last sibling
  void toBack();   // first sibling

  // --- activity
  bool activeSelf() const { return mActiveSelf; }
  bool activeInHierarchy() const { return mActiveInHierarchy; }
  void setActive(bool on);

  // --- transform
  Vec3 localPosition() const { return mLocalPos; }
  void setLocalPosition(Vec3 p) { mLocalPos = p; }
  Vec3 localRotation() const { return mLocalRot; }  // Euler degrees; z is in-plane
  void setLocalRotation(Vec3 r) { mLocalRot = r; }
  Vec3 localScale() const { return mLocalScale; }
  void setLocalScale(Vec3 s) { mLocalScale = s; }
  Vec2 size() const { return mSize; }
  void setSize(Vec2 s) { mSize = s; }

  Affine localMatrix() const;
  Affine worldMatrix() const;
  Vec3 worldPosition() const;
  void setWorldPosition(Vec3 p);
  float worldRotation() const;  // in-plane degrees
  void setWorldRotation(float deg);
  Vec3 worldScale() const;
  // Point in this object's frame -> world, and back.
  Vec2 toWorld(Vec2 local) const { return worldMatrix().apply(local); }
  Vec2 toLocal(Vec2 world) const { return worldMatrix().inverse().apply(world); }

  // --- components
  template <class T, class... Args>
  T& addComponent(Args&&... args) {
    auto c = std::make_shared<T>(std::forward<Args>(args)...);
    T& ref = *c;
    attach(c);
    return ref;
  }
  template <class T>
  T* getComponent() const {
    for (size_t i = 0; i < mComponents.size(); ++i) {
      Component* c = mComponents[i].get();
      // A final type is told by its type alone, kept beside the component:
      // far cheaper than a cast, and the component itself is not touched
      // unless it is the one (the renderer asks every object every frame).
      T* p;
      if constexpr (std::is_final_v<T>) p = typeAt(i) == typeid(T) ? static_cast<T*>(c) : nullptr;
      else p = dynamic_cast<T*>(c);
      if (p && componentAlive(*c)) return p;
    }
    return nullptr;
  }
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (auto p = getComponent<T>(); p && (includeInactive || mActiveInHierarchy)) return p;
    for (auto& ch : mChildren)
      if (auto p = ch->getComponentInChildren<T>(includeInactive)) return p;
    return nullptr;
  }
  template <class T>
  Ref<T> getRef() const {
    for (auto& c : mComponents)
      if (auto p = std::dynamic_pointer_cast<T>(c); p && componentAlive(*c)) return Ref<T>(p);
    return {};
  }
  const std::vector<std::shared_ptr<Component>>& components() const { return mComponents; }

  // Marks this object, its children and their components for destruction
  // at the end of the frame.
  void destroy();

 private:
  friend class Device;
  friend class Component;
  friend class Screens;
  void attach(std::shared_ptr<Component> c);
  static bool componentAlive(const Component& c);
  void refreshActive(bool parentActive);
  void removeChild(GameObject* c);

  Device* mDevice;
  std::string mName;
  GameObject* mParent = nullptr;
  std::vector<std::shared_ptr<GameObject>> mChildren;
  std::vector<std::shared_ptr<Component>> mComponents;
  Vec3 mLocalPos{};
  Vec3 mLocalRot{};
  Vec3 mLocalScale = Vec3::one();
  Vec2 mSize{100, 100};
  bool mActiveSelf = true;
  bool mActiveInHierarchy = false;
  bool mDestroyPending = false;
  bool mDestroyed = false;
  bool mPersistent = false;
  // The type of each component, in the same order: the first ones inside
  // the object itself, beside what the renderer reads of it anyway.
  static constexpr size_t kInlineTypes = 4;
  std::array<const std::type_info*, kInlineTypes> mInlineTypes{};
  std::vector<const std::type_info*> mMoreTypes;
  const std::type_info& typeAt(size_t i) const {
    return i < kInlineTypes ? *mInlineTypes[i] : *mMoreTypes[i - kInlineTypes];
  }
};

}  // namespace engine
