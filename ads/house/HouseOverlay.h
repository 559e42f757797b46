#pragma once
#include <functional>
#include <string>
#include <vector>

#include "ads/PrimaryAdNetwork.h"
#include "engine/Component.h"
#include "engine/Device.h"

namespace zepo {

// A full-screen house ad: a still picture, or a "video" (the picture for a
// number of seconds with a countdown).
struct FullscreenAd {
  std::string sprite;
  std::string click;
  double seconds = 0;     // 0: a still interstitial
  bool rewarded = false;  // the countdown leads to a reward
};
struct FullscreenEvents {
  std::function<void()> shown;
  std::function<void()> watchedToEnd;  // a video reached its end
  std::function<void(bool watchedToEnd)> closed;
  std::function<void()> clicked;
};

// Where house ads appear: a persistent layer drawn over every screen. It
// holds the banners at the bottom and at most one full-screen ad, which
// covers the window and keeps taps from the screen below.
class HouseOverlay : public engine::Component {
 public:
  // The device's overlay, made on first use.
  static HouseOverlay& of(engine::Device& d);

  // False (nothing shown) while another full-screen ad is up.
  bool showFullscreen(const FullscreenAd& ad, FullscreenEvents events);
  bool showingFullscreen() const { return mShowing; }
  // The close control, and a tap on the picture.
  void close();
  void tapPicture();

  // Banners by handle; the newest is drawn on top.
  int addBanner(const std::string& sprite, const std::string& click, AdSizePoints size);
  void removeBanner(int handle);
  void setBannerVisible(int handle, bool on);

  // The banner's size on the canvas for the screen the backend reports:
  // points are 1/160 inch.
  static engine::Vec2 bannerCanvasSize(engine::Device& d, AdSizePoints size);

  // Names of the parts, for tests and scripts.
  static constexpr const char* kName = "AdOverlay";

  HouseOverlay() { wantUpdates(); }
  bool needsFrames() const override;

 protected:
  void update(float dt) override;

 private:
  void build();
  void finishClose();
  void layoutBanners();

  engine::ObjRef mLayer, mPanel, mPicture, mCountdown, mProgress, mClose, mBanners;
  FullscreenAd mAd;
  FullscreenEvents mEvents;
  bool mShowing = false, mClosing = false, mEnded = false;
  double mElapsed = 0;
  struct Banner {
    int handle;
    engine::ObjRef obj;
    std::string click;
    AdSizePoints size;
  };
  std::vector<Banner> mBannerList;
  int mNextHandle = 1;
};

// Opens a click-through address in the browser when it is http or https;
// anything else is ignored with a debug line.
bool openClickThrough(engine::Device& d, const std::string& url);

}  // namespace zepo
