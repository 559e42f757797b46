#include "backend/window/WindowStage.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "backend/window/DisplayProbe.h"
#include "backend/window/GpuCheck.h"
#include "backend/window/ProcessClock.h"
#include "backend/window/SdlClipboard.h"
#include "engine/Clipboard.h"
#include "engine/Device.h"

namespace zepo::window {

namespace {
constexpr double kFrame = 1.0 / 60;
constexpr double kMaxFrame = 0.1;       // longer gaps (a drag of the window) count as this
constexpr double kLongestSleep = 3600;  // a timed sleep's milliseconds stay within an int
}  // namespace

double WindowStage::now() const {
  return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

WindowStage::WindowStage(engine::Device& d, const WindowOptions& opt) : mDevice(d) {
  mStart = now();
  mWindow = SDL_CreateWindow(opt.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opt.width, opt.height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!mWindow) {
    mError = SDL_GetError();
    return;
  }
  if (opt.renderer != "software" && mayHaveGpu())
    mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (mRenderer) {
    // OpenGL on the CPU (no GPU) costs several cores: SDL's own software
    // renderer draws only what changed.
    const std::string gl = glRendererOf(mRenderer);
    if (isSoftwareRasteriser(gl)) {
      d.log().debug("window: " + gl + " is a software rasteriser; drawing in software");
      SDL_DestroyRenderer(mRenderer);
      mRenderer = nullptr;
    }
  }
  if (!mRenderer) {
    // Present the software renderer's pixels straight to the window; going
    // through a GL texture costs a whole core without a GPU.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!mRenderer) {
    mError = SDL_GetError();
    return;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(mRenderer, &info) == 0) {
    mRendererName = info.name;
    mSoftware = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    mVsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  }
  d.log().debug("window: renderer " + mRendererName + (mVsync ? " with vsync" : ""));
  mPresenter = std::make_unique<Presenter>(mRenderer, d, defaultPaths(d));
  mPresenter->tree().setStandIns(mSoftware);
  if (mSoftware)
    mPresenter->tree().setTarget([r = mRenderer, w = mWindow]() -> SDL_Surface* {
      // Asking the size first lets the renderer take a resized window's new pixels.
      int ow = 0, oh = 0;
      SDL_GetRendererOutputSize(r, &ow, &oh);
      return SDL_GetWindowSurface(w);
    });
  const double t0 = mStart;
  d.clock().setRealtimeSource([t0] {
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency()) - t0;
  });
  engine::clipboard(d).setBackend(std::make_unique<SdlClipboard>());
  refreshGeometry();
  SDL_StartTextInput();
  mLast = now() - kFrame;
  // Work handed to the main loop from another thread wakes the sleep at
  // once; SDL's queue takes events from any thread.
  const Uint32 wake = SDL_RegisterEvents(1);
  if (wake == static_cast<Uint32>(-1)) {
    d.log().debug("window: no event type left to wake with; handed-over work waits for input");
  } else {
    mWakeEvent = wake;
    d.waker()->setHook([wake, posted = mWakePosted] {
      if (posted->exchange(true)) return;
      SDL_Event e{};
      e.type = wake;
      if (SDL_PushEvent(&e) != 1) posted->store(false);
    });
  }
}

WindowStage::~WindowStage() {
  mDevice.waker()->setHook({});
  // Copies after the window is gone stay in memory.
  engine::clipboard(mDevice).setBackend(std::make_unique<engine::MemoryClipboard>());
  mPresenter.reset();
  mDevice.clock().setRealtimeSource({});
  if (mRenderer) SDL_DestroyRenderer(mRenderer);
  if (mWindow) SDL_DestroyWindow(mWindow);
}

void WindowStage::refreshGeometry() {
  int w = 0, h = 0;
  SDL_GetWindowSize(mWindow, &w, &h);
  mEvents.setGeometry(w, h, mPresenter->letterbox());
  const Letterbox box = mPresenter->letterbox();
  probeDisplay(mDevice, mWindow, box.outW, box.outH);
}

void WindowStage::handle(const SDL_Event& e) {
  if (mWakeEvent != 0 && e.type == mWakeEvent) {
    mWakePosted->store(false);
    return;
  }
  if (e.type == SDL_WINDOWEVENT) refreshGeometry();
  if (mEvents.handle(e, mDevice)) {
    mDirty = true;
    mPresenter->invalidate();
  }
}

void WindowStage::present() {
  const bool changed = mPresenter->prepare();
  if (!changed && !mDirty) return;
  mPresenter->draw();
  showFrame();
  mDirty = false;
  ++mDrawnFrames;
  if (mFirstFrame < 0) {
    mFirstFrame = now() - mStart;
    // Counted from the launch: loading, settings and the store come first.
    const double sinceLaunch = secondsSinceProcessStart();
    mDevice.log().debug("window: first frame after " +
                        std::to_string(std::lround((sinceLaunch >= 0 ? sinceLaunch : mFirstFrame) * 1000)) +
                        " ms from launch");
  }
}

void WindowStage::showFrame() {
  // The software renderer draws into the window's own pixels: send the
  // display only the parts that were drawn again.
  const auto& rects = mPresenter->tree().lastDrawnRects();
  const bool whole = mPresenter->tree().lastRedrawnArea() <= 0 || rects.empty();
  if (mSoftware && !whole) {
    SDL_RenderFlush(mRenderer);
    if (SDL_UpdateWindowSurfaceRects(mWindow, rects.data(), static_cast<int>(rects.size())) == 0) return;
  }
  SDL_RenderPresent(mRenderer);
}

bool WindowStage::frame() {
  // Cleared before this frame's drain of the main queue: a later hand-over
  // posts a new wake.
  mWakePosted->store(false);
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
  const double t = now();
  double dt = std::clamp(t - mLast, 0.001, kMaxFrame);
  mLast = t;
  if (mSlept > 0) {
    // Time asleep counts only as far as the next wait that falls due, so
    // no call or step comes late and nothing else jumps ahead.
    const double untilDue = mDevice.nextDue() - mDevice.time();
    if (std::isfinite(untilDue) && untilDue > dt) dt += std::min(mSlept, untilDue - dt);
    mSlept = 0;
  }
  mDevice.step(dt);
  present();
  countFrames();
  const double wait = pace(dt) - (now() - t);
  if (wait > kFrame) {
    // Input, a hand-over or the window's own events cut a slow frame short.
    waitForEvent(wait);
  } else if (wait > 0.001) {
    // Keep to about 60 frames a second: vsync may be claimed but absent,
    // and a frame that drew nothing did not wait for the screen at all. A
    // plain sleep: waiting on the event queue asks the display server
    // again and again, and what comes meanwhile is read at the next frame.
    SDL_Delay(static_cast<Uint32>(wait * 1000));
  }
  return !mDevice.quitRequested();
}

double WindowStage::pace(double dt) {
  // Only the software renderer draws at whole pixels; a GPU shows the
  // smallest motion.
  if (!mSoftware) return kFrame;
  const uint64_t tweens = mDevice.tweens().changes();
  const bool unseen = tweens != mTweenChanges || mDevice.input().hasPending() || mDevice.screens().loadPending();
  mTweenChanges = tweens;
  double p = mPace.next(mPresenter->items(), dt, unseen);
  // Never past a wait that falls due or a tween that begins or ends.
  p = std::min({p, mDevice.nextDue() - mDevice.time(), mDevice.tweens().untilNextChange()});
  return std::max(p, kFrame);
}

void WindowStage::waitForEvent(double seconds) {
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, static_cast<int>(std::ceil(seconds * 1000)))) handle(e);
}

void WindowStage::countFrames() {
  // Every few seconds: how often the scene was stepped and drawn.
  constexpr double kSpan = 5;
  const double t = now();
  ++mCountedRun;
  if (mCountFrom <= 0) mCountFrom = t;
  if (t - mCountFrom < kSpan) return;
  const double s = t - mCountFrom;
  char line[96];
  std::snprintf(line, sizeof line, "window: %.1f frames and %.1f drawn a second", static_cast<double>(mCountedRun) / s,
                static_cast<double>(mDrawnFrames - mCountedDrawn) / s);
  mDevice.log().debug(line);
  mCountFrom = t;
  mCountedRun = 0;
  mCountedDrawn = mDrawnFrames;
}

bool WindowStage::loop(double seconds) {
  const double end = seconds >= 0 ? now() + seconds : -1;
  while (!mDevice.quitRequested()) {
    if (end >= 0 && now() >= end) break;
    const bool idle =
        !mDevice.animating() && !mDevice.input().hasPending() && !mDirty && mFirstFrame >= 0 && !mPresenter->pending();
    if (idle && !sleep(end)) continue;
    frame();
  }
  return !mDevice.quitRequested();
}

bool WindowStage::sleep(double end) {
  // Real seconds until the next due wait: the device's clock stands still
  // while asleep, and what was slept already is owed to it.
  const double due = mDevice.nextDue();
  double wait = due - mDevice.time() - mSlept;
  if (end >= 0) wait = std::min(wait, end - now());
  if (wait <= 0) return true;
  SDL_Event e;
  const double t0 = now();
  const int got = std::isinf(wait)
                      ? SDL_WaitEvent(&e)
                      : SDL_WaitEventTimeout(&e, static_cast<int>(std::ceil(std::min(wait, kLongestSleep) * 1000)));
  // Only a sleep with a wait pending is owed: a wait made later counts from then.
  mSlept = std::isfinite(due) ? mSlept + (now() - t0) : 0;
  if (got) handle(e);
  // The sleep is not a frame: the next one is of normal length.
  mLast = now() - kFrame;
  // Woken by an event or a due wait: a frame. At the end of the run, one
  // frame still gives the clock what the pending wait is owed, so nothing
  // made after the run counts that sleep.
  return got || mSlept > 0 || end < 0 || now() < end;
}

bool WindowStage::run(double seconds) { return loop(std::max(0.0, seconds)); }

void WindowStage::runUntilQuit(double maxSeconds) { loop(maxSeconds > 0 ? maxSeconds : -1); }

bool WindowStage::shot(const std::string& path, std::string& err) {
  if (!mPresenter) {
    err = "no renderer";
    return false;
  }
  mPresenter->draw();
  SDL_Surface* s = mPresenter->readPixels();
  SDL_RenderPresent(mRenderer);
  const bool ok = savePng(s, path, err);
  if (s) SDL_FreeSurface(s);
  return ok;
}

}  // namespace zepo::window
