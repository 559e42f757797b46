#pragma once
#include <memory>

#include "backend/window/Presenter.h"
#include "backend/window/Stage.h"
#include "engine/FramePacer.h"

struct SDL_Surface;
struct SDL_Renderer;

namespace zepo::window {

// No window: SDL's software renderer draws into an off-screen surface, and
// frames of 1/60 s run as fast as the CPU allows, except while the device
// has network work outstanding: then they keep to the wall clock. Frames are drawn only
// when asked for (a shot, or drawEveryFrame).
class HeadlessStage : public Stage {
 public:
  HeadlessStage(engine::Device& d, int width = 1920, int height = 1080);
  ~HeadlessStage() override;

  bool ok() const { return mRenderer != nullptr; }
  engine::Device& device() override { return mDevice; }
  bool run(double seconds) override;
  bool frame() override;
  void runUntilQuit(double maxSeconds) override;
  bool shot(const std::string& path, std::string& err) override;
  bool headless() const override { return true; }

  // Draws the current frame into the surface.
  void draw();
  SDL_Surface* surface() const { return mSurface; }
  Presenter& presenter() { return *mPresenter; }
  void drawEveryFrame(bool on) { mDrawEvery = on; }

 private:
  engine::Device& mDevice;
  SDL_Surface* mSurface = nullptr;
  SDL_Renderer* mRenderer = nullptr;
  std::unique_ptr<Presenter> mPresenter;
  bool mDrawEvery = false;
  engine::FramePacer mPacer{1.0 / 60};
};

}  // namespace zepo::window
