/*
 * Keeps the scene tree consistent: ownership, sibling order, activity and 2D transforms. A parent
 * owns its children through shared pointers, while the link upward is a plain pointer. Activity is
 * cached in each node and pushed down by refreshActive, which attach, setParent and setActive rely
 * on to wake components. World transforms are not cached; they are worked out on request by
 * walking up the parents.
 */
#include "engine/GameObject.h"

#include <algorithm>

#include "engine/Component.h"
#include "engine/Device.h"

namespace engine {

GameObject::GameObject(Device& device, std::string name) : mDevice(&device), mName(std::move(name)) {}

GameObject::~GameObject() = default;

// Defined here because the header's getComponent templates need the check while Component is only
// forward-declared there.
bool GameObject::componentAlive(const Component& c) { return !c.mDestroyed; }

void GameObject::attach(std::shared_ptr<Component> c) {
  c->mObject = this;
  // Recorded before the push, so size() is still the new component's index, as typeAt expects.
  // With four inline slots, the fifth component (index 4) goes to mMoreTypes[0].
  if (mComponents.size() < kInlineTypes) mInlineTypes[mComponents.size()] = &typeid(*c);
  else mMoreTypes.push_back(&typeid(*c));
  mComponents.push_back(c);
  if (c->mWantsUpdate) mDevice->registerUpdate(*c);
  if (mActiveInHierarchy && !c->mAwoken) {
    // Set before the call, so activity changes made inside awake cannot wake the component twice.
    c->mAwoken = true;
    c->awake();
  }
  c->refreshState();
}

void GameObject::setParent(GameObject* parent, bool keepWorld) {
  if (!parent) parent = &mDevice->sceneRoot();
  // Refusing itself and its own descendants keeps the tree free of cycles, which would make the
  // parent walks endless.
  if (parent == mParent || parent == this || parent->isChildOf(this)) return;
  const Vec3 wp = worldPosition();
  const float wr = worldRotation();
  const Vec3 ws = worldScale();
  // Holds the object alive once removeChild drops the old parent's owning pointer.
  std::shared_ptr<GameObject> self = shared_from_this();
  if (mParent) mParent->removeChild(this);
  mParent = parent;
  parent->mChildren.push_back(self);
  if (keepWorld) {
    const Vec3 ps = parent->worldScale();
    // A world scale of 2 under a parent scaled 0.5 gives a local scale of 4; a zero parent scale
    // skips the division.
    mLocalScale = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ws.z};
    setWorldRotation(wr);
    setWorldPosition(wp);
  }
  refreshActive(parent->mActiveInHierarchy);
}

void GameObject::removeChild(GameObject* c) {
  std::erase_if(mChildren, [c](const std::shared_ptr<GameObject>& p) { return p.get() == c; });
}

// Takes the first living child that matches each part and never backtracks to a later sibling of
// the same name. An empty path gives nullptr.
GameObject* GameObject::find(std::string_view path) const {
  const GameObject* cur = this;
  while (!path.empty() && cur) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (auto& c : cur->mChildren)
      if (c->isAlive() && c->mName == part) {
        next = c.get();
        break;
      }
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<GameObject*>(cur == this ? nullptr : cur);
}

bool GameObject::isChildOf(const GameObject* ancestor) const {
  for (const GameObject* p = mParent; p; p = p->mParent)
    if (p == ancestor) return true;
  return false;
}

int GameObject::siblingIndex() const {
  if (!mParent) return 0;
  auto& v = mParent->mChildren;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].get() == this) return static_cast<int>(i);
  return 0;
}

void GameObject::setSiblingIndex(int index) {
  if (!mParent) return;
  auto& v = mParent->mChildren;
  const int cur = siblingIndex();
  auto self = v[cur];
  v.erase(v.begin() + cur);
  // Clamped after the erase, so size() is the last valid slot: among three siblings, toFront's
  // huge index becomes 2.
  index = std::clamp(index, 0, static_cast<int>(v.size()));
  v.insert(v.begin() + index, self);
}

void GameObject::toFront() { setSiblingIndex(1 << 30); }
void GameObject::toBack() { setSiblingIndex(0); }

void GameObject::setActive(bool on) {
  if (mActiveSelf == on) return;
  mActiveSelf = on;
  refreshActive(mParent ? mParent->mActiveInHierarchy : true);
}

// Stops where the state is unchanged, since the children depend only on it. Components not yet
// awoken are all awoken before any gets refreshState.
void GameObject::refreshActive(bool parentActive) {
  const bool now = parentActive && mActiveSelf && !mDestroyed;
  const bool changed = now != mActiveInHierarchy;
  mActiveInHierarchy = now;
  if (changed && now) {
    // Index loop: awake may add components.
    for (size_t i = 0; i < mComponents.size(); ++i) {
      auto c = mComponents[i];
      if (!c->mAwoken) {
        c->mAwoken = true;
        c->awake();
      }
    }
  }
  if (changed) {
    for (size_t i = 0; i < mComponents.size(); ++i) {
      auto c = mComponents[i];
      c->refreshState();
    }
    // Iterates a copy, since callbacks below may change the child list.
    auto kids = mChildren;
    for (auto& ch : kids) ch->refreshActive(mActiveInHierarchy);
  }
}

Affine GameObject::localMatrix() const { return Affine::trs(mLocalPos, mLocalRot.z, mLocalScale); }

Affine GameObject::worldMatrix() const {
  Affine m = localMatrix();
  for (const GameObject* p = mParent; p; p = p->mParent) m = p->localMatrix() * m;
  return m;
}

// Only x and y go through the parent matrices; z is a plain sum of local depths, unaffected by
// scale.
Vec3 GameObject::worldPosition() const {
  float z = mLocalPos.z;
  for (const GameObject* p = mParent; p; p = p->mParent) z += p->mLocalPos.z;
  if (!mParent) return mLocalPos;
  const Vec2 w = mParent->worldMatrix().apply({mLocalPos.x, mLocalPos.y});
  return {w.x, w.y, z};
}

void GameObject::setWorldPosition(Vec3 p) {
  if (!mParent) {
    mLocalPos = p;
    return;
  }
  float pz = 0;
  for (const GameObject* q = mParent; q; q = q->mParent) pz += q->mLocalPos.z;
  const Vec2 l = mParent->worldMatrix().inverse().apply({p.x, p.y});
  mLocalPos = {l.x, l.y, p.z - pz};
}

float GameObject::worldRotation() const {
  float r = mLocalRot.z;
  for (const GameObject* p = mParent; p; p = p->mParent) r += p->mLocalRot.z;
  return r;
}

void GameObject::setWorldRotation(float deg) {
  float pr = 0;
  for (const GameObject* p = mParent; p; p = p->mParent) pr += p->mLocalRot.z;
  // For a 90 degree target under parents totalling 30, the local angle becomes 60.
  mLocalRot.z = deg - pr;
}

Vec3 GameObject::worldScale() const {
  Vec3 s = mLocalScale;
  for (const GameObject* p = mParent; p; p = p->mParent)
    s = {s.x * p->mLocalScale.x, s.y * p->mLocalScale.y, s.z * p->mLocalScale.z};
  return s;
}

void GameObject::destroy() { mDevice->markDestroy(*this); }

}  // namespace engine
