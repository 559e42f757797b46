#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "backend/window/EventTranslator.h"
#include "backend/window/MotionPace.h"
#include "backend/window/Presenter.h"
#include "backend/window/Stage.h"

struct SDL_Window;
struct SDL_Renderer;

namespace zepo::window {

struct WindowOptions {
  int width = 1280, height = 720;
  std::string title = "ZEPO";
  // "auto": hardware-accelerated with vsync on a real GPU, else (no GPU, or
  // OpenGL by a software rasteriser) the software renderer; "software"
  // forces the latter.
  std::string renderer = "auto";
};

// A resizable, HiDPI-aware window that shows the device's scene in real
// time. When nothing moves (nothing animates and no input waits) the loop
// sleeps in SDL_WaitEvent until input, work handed over by another thread
// (the device's waker posts an event), or the next wait that falls due; a
// frame that would look the same as the last one is not drawn again. While
// all that moves moves slowly, frames come as often as it takes to move it
// by a pixel (see MotionPace), and input still wakes the loop at once.
class WindowStage : public Stage {
 public:
  WindowStage(engine::Device& d, const WindowOptions& opt);
  ~WindowStage() override;

  // Empty when the window and its renderer exist; the reason otherwise.
  const std::string& error() const { return mError; }
  engine::Device& device() override { return mDevice; }
  bool run(double seconds) override;
  bool frame() override;
  void runUntilQuit(double maxSeconds) override;
  bool shot(const std::string& path, std::string& err) override;
  bool headless() const override { return false; }

  const std::string& rendererName() const { return mRendererName; }
  bool vsync() const { return mVsync; }
  unsigned long long framesDrawn() const { return mDrawnFrames; }
  // Seconds from the construction to the first presented frame; <0 before.
  // (The debug line counts from the process's launch.)
  double firstFrameSeconds() const { return mFirstFrame; }

 private:
  bool loop(double seconds);
  // Sleeps until an event, the device's next due wait, or `end` (<0: none);
  // false when only the end came.
  bool sleep(double end);
  void handle(const SDL_Event& e);
  void present();
  // Shows what the last draw changed.
  void showFrame();
  void refreshGeometry();
  double now() const;
  // Seconds from this frame's start to the next: 1/60, or longer while
  // all that changes on screen moves slowly.
  double pace(double dt);
  // Waits `seconds` or until an event comes; the event is handled.
  void waitForEvent(double seconds);

  engine::Device& mDevice;
  SDL_Window* mWindow = nullptr;
  SDL_Renderer* mRenderer = nullptr;
  std::unique_ptr<Presenter> mPresenter;
  MotionPace mPace;
  uint64_t mTweenChanges = 0;
  EventTranslator mEvents;
  std::string mError, mRendererName;
  bool mVsync = false;
  bool mSoftware = false;
  bool mDirty = true;
  double mStart = 0, mLast = 0, mFirstFrame = -1;
  // Seconds slept since the last frame, not yet counted as device time.
  double mSlept = 0;
  uint32_t mWakeEvent = 0;  // 0: no event type to wake with
  // A wake event is in SDL's queue: posts in a burst share it.
  std::shared_ptr<std::atomic<bool>> mWakePosted = std::make_shared<std::atomic<bool>>(false);
  unsigned long long mDrawnFrames = 0;
  // Frames run and drawn since the last count in the debug log.
  double mCountFrom = 0;
  unsigned long long mCountedRun = 0, mCountedDrawn = 0;
  void countFrames();
};

}  // namespace zepo::window
