#pragma once
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Math.h"

namespace engine {

// Implemented by components that take pointer input. The press goes to the
// nearest object, from the topmost image hit upwards, that has one; a click
// is a press and a release on that same object.
class PointerTarget {
 public:
  virtual ~PointerTarget() = default;
  virtual void onPointerDown() {}
  virtual void onPointerUp() {}
  virtual void onPointerClick() {}
  virtual void onDrag(Vec2 /*delta*/) {}
  // A mouse wheel over it: canvas units, y up (the content's way).
  virtual void onScroll(Vec2 /*delta*/) {}
};

class Device;

// Input gathered between frames and handed out at the start of the next one.
// Positions are canvas units: origin at the canvas centre, y up.
class Input {
 public:
  explicit Input(Device& d) : mDevice(d) {}

  void pointerDown(Vec2 p);
  void pointerMove(Vec2 p);
  void pointerUp(Vec2 p);
  void backKey();
  // Text typed into the focused one-line input; `submit` is the Enter key.
  void typeText(const std::string& utf8);
  void backspace();
  void submit();
  // A mouse wheel turned at `p` by `delta` canvas units.
  void scroll(Vec2 p, Vec2 delta);

  // True during the frame in which the back key (Escape) went down.
  bool backKeyDown() const { return mBackThisFrame; }

  // The topmost active image that accepts taps under canvas point `p`, or null.
  GameObject* hitTest(Vec2 p) const;
  // The object that would receive a press at `p`, or null.
  GameObject* pointerTargetAt(Vec2 p) const;

  // Called by the device at the start of a frame.
  void dispatch();
  bool hasPending() const { return !mQueue.empty(); }

 private:
  enum class Kind { Down, Move, Up, Back, Text, Backspace, Submit, Scroll };
  struct Ev {
    Kind kind;
    Vec2 pos;
    std::string text;
    Vec2 delta{0, 0};
  };
  void handle(const Ev& e);
  Device& mDevice;
  std::vector<Ev> mQueue;
  ObjRef mPressed;
  Vec2 mLastPos;
  bool mBackThisFrame = false;
};

}  // namespace engine
