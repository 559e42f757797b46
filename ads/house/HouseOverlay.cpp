/*
 * Draws the house ads: a full-screen panel with a picture, countdown and close button, and banners
 * along the bottom edge. HouseOverlay::of finds or builds the one overlay root of a device.
 * showFullscreen takes an ad and its handlers, update runs its clock, and close shrinks the panel
 * before finishClose reports the end. mShowing stays set from the accepted show until finishClose,
 * so a second ad is refused even while the first is shrinking away.
 */
#include "ads/house/HouseOverlay.h"

#include <algorithm>
#include <cmath>

#include "ads/house/HouseCatalogue.h"
#include "ads/house/HouseLibrary.h"
#include "assets/SpriteNames.h"
#include "engine/Display.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "redirect/AppLauncher.h"

namespace zepo {

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

namespace {

// Times both the growing and the shrinking of the panel.
constexpr float kShowSeconds = 0.3f;
constexpr Vec2 kPanelSize{1640, 1000};
constexpr Vec2 kPictureSize{1480, 700};
constexpr Vec2 kTrackSize{1000, 18};

// Buttons sink while pressed, as on the title screen.
class PressScale : public engine::Component, public engine::PointerTarget {
 public:
  void onPointerDown() override {
    // The scale is noted at each press, so release returns to whatever it was, not to a fixed 1. A
    // button at scale 1 sinks to 0.85 and comes back to 1.
    mRest = gameObject().localScale();
    gameObject().setLocalScale(mRest * 0.85f);
  }
  void onPointerUp() override { gameObject().setLocalScale(mRest); }

 private:
  Vec3 mRest = Vec3::one();
};

GameObject& button(engine::LayoutBuilder& b, const std::string& name, GameObject* parent, const std::string& sprite,
                   Vec3 pos, Vec2 size, std::function<void()> onClick) {
  auto& o = b.image(name, parent, sprite, pos, size, true);
  o.addComponent<engine::Button>().onClick.subscribe(std::move(onClick));
  o.addComponent<PressScale>();
  return o;
}

engine::Text* textOf(const engine::ObjRef& o) { return o ? o->getComponent<engine::Text>() : nullptr; }

}  // namespace

// The address is checked here, at the tap, since the catalogue reader only limits its length. An
// empty address means the ad leads nowhere and is not logged.
bool openClickThrough(engine::Device& d, const std::string& url) {
  if (url.empty()) return false;
  if (!isWebAddress(url)) {
    d.log().debug("ads: click-through ignored, not an http or https address");
    return false;
  }
  d.log().debug("ads: opening " + url);
  return appLauncher(d).openUrl(url);
}

HouseOverlay& HouseOverlay::of(engine::Device& d) {
  // Dead roots are passed over, so a destroyed overlay is replaced by a new one and not returned.
  for (auto& r : d.roots())
    if (r->isAlive() && r->name() == kName)
      if (auto* o = r->getComponent<HouseOverlay>()) return *o;
  auto& root = d.create(kName);
  root.setLocalScale({engine::kCanvasScale, engine::kCanvasScale, 1});
  root.setSize({engine::kCanvasWidth, engine::kCanvasHeight});
  d.makePersistent(root);
  d.screens().keepOnTop(root);
  auto& o = root.addComponent<HouseOverlay>();
  o.build();
  return o;
}

void HouseOverlay::build() {
  engine::LayoutBuilder b{device()};
  GameObject& root = gameObject();
  // Made before the full-screen layer, so the banners come ahead of it in the order of children.
  mBanners = b.node("Banners", &root, {}, {engine::kCanvasWidth, engine::kCanvasHeight}).ref();

  // The layer covers the window and catches every tap under the panel.
  auto& layer =
      b.image("Fullscreen", &root, "", {}, {engine::kCanvasWidth, engine::kCanvasHeight}, true, Color(0, 0, 0, 0.75f));
  auto& panel = b.image("dlg", &layer, sprites::kPanel, {}, kPanelSize, true);
  auto* title = b.text("title", &panel, "Sponsored", {0, 440}, {900, 70}, 44).getComponent<engine::Text>();
  title->bold = true;
  title->mode = engine::TextMode::Plain;
  auto& picture = button(b, "Picture", &panel, "", {0, 10}, kPictureSize, [this] { tapPicture(); });
  picture.getComponent<engine::Image>()->preserveAspect = true;
  auto& countdown = b.text("Countdown", &panel, "", {0, -390}, {1000, 60}, 38);
  countdown.getComponent<engine::Text>()->bold = true;
  countdown.getComponent<engine::Text>()->mode = engine::TextMode::Plain;
  auto& track = b.image("Track", &panel, "", {0, -445}, kTrackSize, false, Color(1, 1, 1, 0.25f));
  auto& progress = b.image("Progress", &track, "", {}, kTrackSize, false, Color(1.0f, 0.82f, 0.2f, 1));
  progress.getComponent<engine::Image>()->fillMethod = engine::FillMethod::Horizontal;
  button(b, "Close", &panel, sprites::kCloseButton, {kPanelSize.x / 2 - 70, kPanelSize.y / 2 - 70}, {100, 100},
         [this] { close(); });
  // Starts at nothing so that the first show has something to grow from; closing brings the panel
  // back to this scale.
  panel.setLocalScale(Vec3::zero());
  layer.setActive(false);

  mLayer = layer.ref();
  mPanel = panel.ref();
  mPicture = picture.ref();
  mCountdown = countdown.ref();
  mProgress = progress.ref();
  mClose = panel.find("Close")->ref();
}

bool HouseOverlay::showFullscreen(const FullscreenAd& ad, FullscreenEvents events) {
  if (mShowing) return false;
  mAd = ad;
  // Taken only after the mShowing test, so a refused call leaves the running ad's handlers alone.
  mEvents = std::move(events);
  mShowing = true;
  mClosing = false;
  mEnded = false;
  mElapsed = 0;
  mPicture->getComponent<engine::Image>()->sprite = ad.sprite;
  // An earlier video may have left the picture enlarged by its push-in, up to 1.06.
  mPicture->setLocalScale(Vec3::one());
  const bool video = ad.seconds > 0;
  mCountdown->setActive(video);
  mProgress->parent()->setActive(video);
  mProgress->getComponent<engine::Image>()->fillAmount = 0;
  // Fills in the countdown before the layer appears, so the last ad's text is not seen. No time
  // has passed yet, so this call cannot end the ad: a rewarded one of 15 seconds reads "Reward in
  // 15 s".
  if (video) update(0);
  mLayer->setActive(true);
  auto& tw = device().tweens();
  tw.killTweensOf(*mPanel);
  tw.scale(*mPanel, Vec3::one(), kShowSeconds).onComplete([this] {
    if (mEvents.shown) mEvents.shown();
  });
  // A slow push-in keeps a video's picture moving for its length.
  if (video) tw.scale(*mPicture, Vec3(1.06f, 1.06f, 1), static_cast<float>(ad.seconds)).setEase(engine::Ease::Linear);
  gameObject().toFront();
  return true;
}

void HouseOverlay::close() {
  // A second tap on the close button during the shrinking is ignored, so closed is reported once.
  if (!mShowing || mClosing) return;
  // Also stops the clock in update. An ad of 15 seconds closed at 14.9 does not earn its reward
  // during the 0.3 seconds of shrinking.
  mClosing = true;
  auto& tw = device().tweens();
  tw.killTweensOf(*mPicture);
  tw.killTweensOf(*mPanel);
  tw.scale(*mPanel, Vec3::zero(), kShowSeconds).onComplete([this] { finishClose(); });
}

void HouseOverlay::finishClose() {
  mLayer->setActive(false);
  mShowing = false;
  mClosing = false;
  // The handlers may show the next ad at once.
  auto events = std::move(mEvents);
  mEvents = {};
  if (events.closed) events.closed(mEnded);
}

void HouseOverlay::tapPicture() {
  if (!mShowing || mClosing) return;
  // The handler hears of the tap first, and also when the ad has no address to open.
  if (mEvents.clicked) mEvents.clicked();
  openClickThrough(device(), mAd.click);
}

int HouseOverlay::addBanner(const std::string& sprite, const std::string& click, AdSizePoints size) {
  engine::LayoutBuilder b{device()};
  // Handles count upwards and are not reused, so an old handle matches no later banner.
  const int handle = mNextHandle++;
  std::string url = click;
  // The size given here is provisional; layoutBanners sets the real one below.
  auto& o = button(b, "Banner" + std::to_string(handle), mBanners.get(), sprite, {}, {320, 50},
                   [this, url] { openClickThrough(device(), url); });
  o.getComponent<engine::Image>()->preserveAspect = true;
  mBannerList.push_back({handle, o.ref(), click, size});
  layoutBanners();
  return handle;
}

void HouseOverlay::removeBanner(int handle) {
  for (auto it = mBannerList.begin(); it != mBannerList.end(); ++it) {
    if (it->handle != handle) continue;
    if (auto* o = it->obj.get()) o->destroy();
    mBannerList.erase(it);
    layoutBanners();
    // The erase has made the iterator invalid, so the loop must end here.
    return;
  }
}

void HouseOverlay::setBannerVisible(int handle, bool on) {
  for (auto& b : mBannerList)
    if (b.handle == handle)
      if (auto* o = b.obj.get()) o->setActive(on);
  layoutBanners();
}

// Turns points into pixels at 160 dpi to the point, then into canvas units. At 320 dpi and 1 pixel
// per unit, 320 by 50 points become 640 by 100 units. A width of 0 or less means the full canvas
// width, and the height is held to 200 units.
Vec2 HouseOverlay::bannerCanvasSize(engine::Device& d, AdSizePoints size) {
  const auto& screen = d.context<engine::DisplayInfo>();
  // Unknown density: a point is a pixel; unknown scale: a pixel is a canvas unit.
  const float pixelsPerPoint = screen.dpi > 0 ? screen.dpi / 160.0f : 1.0f;
  const float pixelsPerUnit = screen.pixelsPerCanvasUnit > 0 ? screen.pixelsPerCanvasUnit : 1.0f;
  const float w = size.width > 0 ? size.width * pixelsPerPoint / pixelsPerUnit : engine::kCanvasWidth;
  return {std::min(w, engine::kCanvasWidth), std::min(size.height * pixelsPerPoint / pixelsPerUnit, 200.0f)};
}

void HouseOverlay::layoutBanners() {
  float strip = 0;
  for (auto& b : mBannerList) {
    auto* o = b.obj.get();
    if (!o) continue;
    const Vec2 s = bannerCanvasSize(device(), b.size);
    o->setSize(s);
    // The canvas has its origin in the middle, so a banner 100 units high is centred 50 above the
    // bottom edge.
    o->setLocalPosition({0, -engine::kCanvasHeight / 2 + s.y / 2, 0});
    // Hidden banners take no room. Banners share the same spot, so the tallest counts and not
    // their sum; with none visible the inset goes back to 0.
    if (o->activeSelf()) strip = std::max(strip, s.y);
  }
  // The screen keeps the banner's strip free, so no control lies under it.
  device().screens().setBottomInset(strip);
}

bool HouseOverlay::needsFrames() const { return mShowing || houseLibrary(device()).inFlight() > 0; }

void HouseOverlay::update(float dt) {
  // Screens loaded later are roots after this one: stay on top of them.
  const auto& roots = device().roots();
  if (!roots.empty() && roots.back().get() != &gameObject()) gameObject().toFront();
  // Repeated each frame, so a change in density or scale reaches the banners already placed.
  layoutBanners();
  if (!mShowing || mAd.seconds <= 0) return;
  if (!mClosing && !mEnded) mElapsed += dt;
  if (!mEnded && mElapsed >= mAd.seconds) {
    // Set before the handler is called, so the end is reported once per showing.
    mEnded = true;
    if (mEvents.watchedToEnd) mEvents.watchedToEnd();
  }
  auto* t = textOf(mCountdown);
  if (mEnded) {
    t->text = mAd.rewarded ? "Reward earned" : "Thanks for watching";
  } else {
    // Rounds up, so the last second reads 1 and not 0. The tiny amount taken off absorbs rounding
    // errors: 10.0000000001 seconds left reads 10, not 11.
    const int left = static_cast<int>(std::ceil(mAd.seconds - mElapsed - 1e-9));
    t->text = (mAd.rewarded ? "Reward in " : "Ad ends in ") + std::to_string(left) + " s";
  }
  // The last frame usually overshoots, for example 15.02 of 15 seconds, so the bar is held at
  // full. At 3 of 15 it stands at 0.2.
  mProgress->getComponent<engine::Image>()->fillAmount =
      static_cast<float>(std::min(1.0, mAd.seconds > 0 ? mElapsed / mAd.seconds : 1.0));
}

}  // namespace zepo
