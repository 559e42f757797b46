#pragma once
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Input.h"

namespace engine {

class Device;

// Raised by every button and toggle that takes a tap, before the control's
// own handlers: the one place where the game sounds a tap.
Event<>& buttonTapped(Device& d);

// Raises onClick on a tap while interactable. Needs an image on its object
// (or a child) to be hit.
class Button : public Cloneable<Button>, public PointerTarget {
 public:
  Event<> onClick;
  bool interactable = true;
  // Off for a control that sounds its own tap, or is not a button to the
  // player (a card pile).
  bool tapSound = true;

  Button() = default;
  Button(const Button& o) : Cloneable<Button>(o), interactable(o.interactable), tapSound(o.tapSound) {}
  void onPointerClick() override;
  // What a tap does, for code that drives the UI without a pointer.
  void click() { onPointerClick(); }
};

// A switch. Toggles in a group exclude each other: switching one on
// switches the others off.
class Toggle : public Cloneable<Toggle>, public PointerTarget {
 public:
  Event<bool> onValueChanged;
  bool interactable = true;
  std::string tag;  // free text the owner uses to tell toggles apart
  int group = -1;   // toggles under one parent with the same group exclude each other

  Toggle() = default;
  Toggle(const Toggle& o) : Cloneable<Toggle>(o), interactable(o.interactable), tag(o.tag), group(o.group), mOn(o.mOn) {}

  bool isOn() const { return mOn; }
  void setIsOn(bool on, bool notify = true);
  void onPointerClick() override;

 private:
  bool mOn = false;
};

}  // namespace engine
