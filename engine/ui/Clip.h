#pragma once
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

// A frame animation: shows its frames (sprite names) one after another on
// the image of its object, at `fps`, once or looping. Can be tinted.
class Clip : public Cloneable<Clip> {
 public:
  std::vector<std::string> frames;
  float fps = 24;
  bool loop = false;
  Color tint = Color::white();

  Clip() { wantUpdates(); }
  void play();  // from the start
  void stop() { mPlaying = false; }
  bool playing() const { return mPlaying; }
  int frame() const { return mFrame; }

 bool needsFrames() const override { return mPlaying; }

 protected:
  void update(float dt) override;

 private:
  void show();
  bool mPlaying = false;
  float mTime = 0;
  int mFrame = 0;
};

}  // namespace engine
