#include "backend/web/PageStage.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

#include "backend/web/CanvasFrame.h"
#include "engine/Device.h"
#include "engine/Display.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/TextMeasure.h"

// The page's own script (page.js) draws and measures.
// clang-format off
EM_JS(void, zepo_page_draw, (const char* frame), { ZepoPage.draw(UTF8ToString(frame)); });
EM_JS(double, zepo_page_measure, (const char* runs, double px, double width, int wantHeight), {
  return ZepoPage.measure(UTF8ToString(runs), px, width, wantHeight);
});
EM_JS(void, zepo_page_ready, (), { ZepoPage.ready(); });
EM_JS(void, zepo_page_text_focus, (int on), { ZepoPage.textFocus(on !== 0); });
// clang-format on

namespace engine {
TextInput* focusedTextInput(Device& d);
}

namespace zepo::web {

namespace {

PageStage* gStage = nullptr;
constexpr double kMaxFrame = 0.1;

EM_BOOL onAnimationFrame(double nowMs, void* user) { return static_cast<PageStage*>(user)->frame(nowMs) ? 1 : 0; }

void onDue(void* user) { static_cast<PageStage*>(user)->wake(); }

// A label's runs for the page's measure: text, bold, starts a line.
std::string runsOf(const engine::Text& t) {
  std::string all = "[";
  std::vector<engine::TextRun> rs;
  if (t.mode == engine::TextMode::Rich) {
    rs = engine::parseRichText(t.text, t.color, t.align, t.bold);
  } else {
    size_t from = 0;
    for (bool nl = false;; nl = true) {
      const size_t at = t.text.find('\n', from);
      rs.push_back({t.text.substr(from, at == std::string::npos ? std::string::npos : at - from), t.color, t.bold,
                    t.align, nl});
      if (at == std::string::npos) break;
      from = at + 1;
    }
  }
  for (auto& r : rs) {
    all += "[";
    appendJsonString(all, r.text);
    all += r.bold ? ",1" : ",0";
    all += r.newline ? ",1]," : ",0],";
  }
  if (all.back() == ',') all.back() = ']';
  else all += ']';
  return all;
}

}  // namespace

PageStage::PageStage(engine::Device& d) : mDevice(d) {
  gStage = this;
  mBox = window::Letterbox::fit(1280, 720);
  // Posts from the network (or anything else) wake the loop.
  d.waker()->setHook([this] { wake(); });
  // Game code sizes text by the font it is drawn with: the browser's.
  auto& m = d.context<engine::TextMeasure>();
  m.height = [this](const engine::Text& t, float width) {
    const float ppu = std::max(mBox.scale, 0.01f);
    const double px = t.fontSize * ppu;
    return static_cast<float>(zepo_page_measure(runsOf(t).c_str(), px, width * ppu, 1) / ppu);
  };
  m.width = [this](const engine::Text& t) {
    const float ppu = std::max(mBox.scale, 0.01f);
    const double px = t.fontSize * ppu;
    return static_cast<float>(zepo_page_measure(runsOf(t).c_str(), px, 1e9, 0) / ppu);
  };
}

PageStage::~PageStage() {
  mDevice.waker()->setHook({});
  mDevice.context<engine::TextMeasure>() = {};
  if (mDueTimer) emscripten_clear_timeout(mDueTimer);
  if (gStage == this) gStage = nullptr;
}

void PageStage::start() {
  zepo_page_ready();
  wake();
}

void PageStage::wake() {
  mDirty = true;
  if (mRunning) return;
  mRunning = true;
  emscripten_request_animation_frame_loop(onAnimationFrame, this);
}

void PageStage::resize(int w, int h, float dpr) {
  mBox = window::Letterbox::fit(std::max(w, 1), std::max(h, 1));
  auto& info = mDevice.context<engine::DisplayInfo>();
  info.widthPixels = w;
  info.heightPixels = h;
  info.dpi = 96 * dpr;
  info.pixelsPerCanvasUnit = mBox.scale;
  mLastDrawn.clear();
  wake();
}

bool PageStage::frame(double nowMs) {
  if (mDueTimer) {
    emscripten_clear_timeout(mDueTimer);
    mDueTimer = 0;
  }
  double dt = mLastMs < 0 ? 1.0 / 60 : (nowMs - mLastMs) / 1000;
  if (mWasIdle) {
    // The clock stood still while idle: what was slept counts, but only as
    // far as the wait that falls due first, so nothing comes late and
    // nothing else jumps ahead. Nothing moved meanwhile: one long step.
    const double slept = (nowMs - mIdleAtMs) / 1000;
    const double untilDue = mDevice.nextDue() - mDevice.time();
    dt = std::isfinite(untilDue) ? std::max(1.0 / 60, std::min(slept, untilDue)) : 1.0 / 60;
    mWasIdle = false;
  } else {
    dt = std::clamp(dt, 0.001, kMaxFrame);
  }
  mLastMs = nowMs;
  mDevice.step(dt);
  ++mStepped;
  std::string f = collectFrame(mDevice, mBox);
  if (f != mLastDrawn) {
    zepo_page_draw(f.c_str());
    mLastDrawn = std::move(f);
    ++mDrawn;
  }
  // A text field being edited: the page's own input takes the keys (a
  // phone's keyboard, an input method).
  const bool typing = engine::focusedTextInput(mDevice) != nullptr;
  if (typing != mTyping) {
    mTyping = typing;
    zepo_page_text_focus(typing ? 1 : 0);
  }
  if (mDevice.quitRequested()) {
    EM_ASM({ ZepoPage.quit(); });
    mRunning = false;
    return false;
  }
  const bool idle = !mDevice.animating() && !mDevice.input().hasPending() && !mDirty;
  mDirty = false;
  if (!idle) return true;
  mRunning = false;
  mWasIdle = true;
  mIdleAtMs = nowMs;
  mLastMs = -1;
  scheduleDue();
  return false;
}

void PageStage::scheduleDue() {
  const double wait = mDevice.nextDue() - mDevice.time();
  if (!std::isfinite(wait)) return;
  mDueTimer = emscripten_set_timeout(onDue, std::max(0.0, wait) * 1000, this);
}

PageStage* currentStage() { return gStage; }

}  // namespace zepo::web

// --- entry points for page.js
using zepo::web::gStage;

extern "C" {

EMSCRIPTEN_KEEPALIVE void zepo_resize(int w, int h, float dpr) {
  if (gStage) gStage->resize(w, h, dpr);
}

// kind: 0 down, 1 move, 2 up; x, y in canvas pixels.
EMSCRIPTEN_KEEPALIVE void zepo_pointer(int kind, float x, float y) {
  if (!gStage) return;
  const engine::Vec2 p = gStage->box().toCanvas({x, y});
  auto& in = gStage->device().input();
  if (kind == 0) in.pointerDown(p);
  else if (kind == 1) in.pointerMove(p);
  else in.pointerUp(p);
  gStage->wake();
}

// A wheel turned by dy pixels (down positive) at x, y.
EMSCRIPTEN_KEEPALIVE void zepo_wheel(float x, float y, float dy) {
  if (!gStage) return;
  const float s = std::max(gStage->box().scale, 0.01f);
  gStage->device().input().scroll(gStage->box().toCanvas({x, y}), {0, dy / s});
  gStage->wake();
}

// kind: 0 back, 1 Enter, 2 Backspace, 3 typed text.
EMSCRIPTEN_KEEPALIVE void zepo_key(int kind, const char* text) {
  if (!gStage) return;
  auto& in = gStage->device().input();
  if (kind == 0) in.backKey();
  else if (kind == 1) in.submit();
  else if (kind == 2) in.backspace();
  else if (text) in.typeText(text);
  gStage->wake();
}

EMSCRIPTEN_KEEPALIVE void zepo_pause(int paused) {
  if (!gStage) return;
  gStage->device().setAppPaused(paused != 0);
  gStage->wake();
}

// "stepped drawn" frame counts, for the page's figures.
EMSCRIPTEN_KEEPALIVE double zepo_frames_stepped() { return gStage ? static_cast<double>(gStage->stepped()) : 0; }
EMSCRIPTEN_KEEPALIVE double zepo_frames_drawn() { return gStage ? static_cast<double>(gStage->drawn()) : 0; }
}
