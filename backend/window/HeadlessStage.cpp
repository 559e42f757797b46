/*
 * Runs the device without a window, in fixed steps of a sixtieth of a second, and draws into a
 * surface in memory. A frame paces, steps and draws only if mDrawEvery is set; shot draws afresh
 * before saving.
 */
#include "backend/window/HeadlessStage.h"

#include <SDL.h>

#include "backend/window/DisplayProbe.h"
#include "engine/Device.h"

namespace zepo::window {

namespace {
constexpr double kFrame = 1.0 / 60;
}

HeadlessStage::HeadlessStage(engine::Device& d, int w, int h) : mDevice(d) {
  mSurface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  // After a failure here or below mPresenter stays null: frames still step, draw does nothing and
  // shot reports an error.
  if (!mSurface) return;
  mRenderer = SDL_CreateSoftwareRenderer(mSurface);
  if (!mRenderer) return;
  mPresenter = std::make_unique<Presenter>(mRenderer, d, defaultPaths(d));
  mPresenter->tree().setTarget([s = mSurface] { return s; });
  probeDisplay(d, nullptr, w, h);
}

HeadlessStage::~HeadlessStage() {
  // The order matters: the presenter uses the renderer, which draws into the surface.
  mPresenter.reset();
  if (mRenderer) SDL_DestroyRenderer(mRenderer);
  if (mSurface) SDL_FreeSurface(mSurface);
}

bool HeadlessStage::frame() {
  // Simulated frames, but held to real time while the network is involved.
  mPacer.beforeFrame(mDevice.netActivity() > 0);
  mDevice.step(kFrame);
  if (mDrawEvery) draw();
  return !mDevice.quitRequested();
}

bool HeadlessStage::run(double seconds) {
  // Rounds to the nearest frame, so 0.05 seconds make 3 steps even if the division lands just
  // below 3.
  const long long n = static_cast<long long>(seconds / kFrame + 0.5);
  for (long long i = 0; i < n; ++i)
    if (!frame()) return false;
  return !mDevice.quitRequested();
}

void HeadlessStage::runUntilQuit(double maxSeconds) {
  // Zero or less means no limit.
  const long long n = maxSeconds > 0 ? static_cast<long long>(maxSeconds / kFrame + 0.5) : -1;
  for (long long i = 0; n < 0 || i < n; ++i)
    if (!frame()) return;
}

void HeadlessStage::draw() {
  if (!mPresenter) return;
  mPresenter->draw();
  // SDL may batch drawing commands; flushing puts them into mSurface before shot reads it.
  SDL_RenderFlush(mRenderer);
}

bool HeadlessStage::shot(const std::string& path, std::string& err) {
  if (!mPresenter) {
    err = "no renderer";
    return false;
  }
  draw();
  return savePng(mSurface, path, err);
}

}  // namespace zepo::window
