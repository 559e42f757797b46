#include <gtest/gtest.h>

#include "FakeGraph.h"
#include "engine/ui/Image.h"
#include "social/PictureCache.h"
#include "social/PictureDecoder.h"
#include "social/net/Workers.h"
#include "data/PreferenceManager.h"

using namespace zepo;
using zepo::testing::pumpUntil;
using zepo::testing::SocialFixture;

namespace {

// A 2x2 24-bit BMP: top row red, green; bottom row blue, white.
std::string tinyBmp() {
  auto le32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto le16 = [](std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8);
  };
  const uint32_t rowBytes = 8;  // 2 px * 3 bytes, padded to 4
  std::string b = "BM";
  le32(b, 54 + rowBytes * 2);
  le32(b, 0);
  le32(b, 54);
  le32(b, 40);
  le32(b, 2);
  le32(b, 2);
  le16(b, 1);
  le16(b, 24);
  le32(b, 0);
  le32(b, rowBytes * 2);
  le32(b, 2835);
  le32(b, 2835);
  le32(b, 0);
  le32(b, 0);
  auto px = [&](uint8_t r, uint8_t g, uint8_t bl) {
    b += static_cast<char>(bl);
    b += static_cast<char>(g);
    b += static_cast<char>(r);
  };
  // Rows are stored bottom-up, pixels as BGR.
  px(0, 0, 255);
  px(255, 255, 255);
  b += std::string(2, '\0');
  px(255, 0, 0);
  px(0, 255, 0);
  b += std::string(2, '\0');
  return b;
}

struct PictureFixture : SocialFixture {
  PictureFixture() {
    srv.server().Get("/pic.bmp", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(tinyBmp(), "image/bmp");
    });
    srv.server().Get("/notimage", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html>hello</html>", "text/html");
    });
    srv.server().Get("/gone", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  }
  engine::Component& runner() {
    auto& o = dev.create("runner");
    return o.addComponent<engine::Component>();
  }
};

}  // namespace

TEST(PictureDecoder, DecodesToRgbaAndRejectsOtherBytes) {
  std::string err;
  auto p = decodePicture(tinyBmp(), &err);
  ASSERT_TRUE(p) << err;
  EXPECT_EQ(p->width, 2);
  EXPECT_EQ(p->height, 2);
  const std::vector<uint8_t> want = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  EXPECT_EQ(p->rgba, want);
  for (const char* bad : {"", "not an image", "BM\x10\x00"}) {
    err.clear();
    EXPECT_FALSE(decodePicture(bad, &err)) << bad;
    EXPECT_FALSE(err.empty());
  }
}

TEST(FBPictures, DownloadedPictureGoesIntoTheControl) {
  PictureFixture f;
  auto& fb = f.startManager();
  auto& target = f.dev.create("preview");
  auto& img = target.addComponent<engine::Image>("avatars/3");
  const std::string url = f.srv.url("/pic.bmp");
  f.runner().startCoroutine(fb.loadUserProfilePicEx(target, url));
  ASSERT_TRUE(pumpUntil(f.drv, [&] { return img.sprite != "avatars/3"; }));
  EXPECT_EQ(img.sprite, "web:" + url);
  const Picture* p = f.dev.context<PictureCache>().find(img.sprite);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 2);
  EXPECT_EQ(p->rgba.size(), 16u);
  EXPECT_GT(f.dev.context<PictureCache>().revision(img.sprite), 0u);
}

TEST(FBPictures, FailedDownloadKeepsTheAvatar) {
  for (const char* path : {"/gone", "/notimage"}) {
    PictureFixture f;
    auto& fb = f.startManager();
    auto& target = f.dev.create("preview");
    auto& img = target.addComponent<engine::Image>("avatars/3");
    f.runner().startCoroutine(fb.loadUserProfilePicEx(target, f.srv.url(path)));
    ASSERT_TRUE(pumpUntil(f.drv, [&] { return f.dev.log().contains("profile picture not loaded: "); })) << path;
    f.drv.step(2);
    EXPECT_EQ(img.sprite, "avatars/3") << path;
    EXPECT_EQ(f.dev.context<PictureCache>().size(), 0u);
  }
}

TEST(FBPictures, SeatPictureShowsFbAndRecordsItOnThePlayer) {
  PictureFixture f;
  auto& fb = f.startManager();
  auto& seat = f.dev.create("profile");
  auto& fbObj = f.dev.create("fb", &seat);
  auto& fbImg = fbObj.addComponent<engine::Image>("");
  fbObj.setActive(false);
  auto& avatar = f.dev.create("Image", &seat);
  avatar.addComponent<engine::Image>("avatars/5");
  Player player;
  const std::string url = f.srv.url("/pic.bmp");
  f.runner().startCoroutine(fb.loadUserProfilePic(seat, "avatars/5", url, &player));
  ASSERT_TRUE(pumpUntil(f.drv, [&] { return !player.mProfileTexture.empty(); }));
  EXPECT_EQ(player.mProfileTexture, "web:" + url);
  EXPECT_EQ(fbImg.sprite, "web:" + url);
  EXPECT_TRUE(fbObj.activeSelf());
  EXPECT_FALSE(avatar.activeSelf());

  // A failed one leaves the seat as it was.
  Player other;
  other.mProfileTexture = "avatars/2";
  fbObj.setActive(false);
  avatar.setActive(true);
  f.runner().startCoroutine(fb.loadUserProfilePic(seat, "avatars/2", f.srv.url("/notimage"), &other));
  ASSERT_TRUE(pumpUntil(f.drv, [&] { return f.dev.log().contains("profile picture not loaded: "); }));
  f.drv.step(2);
  EXPECT_EQ(other.mProfileTexture, "avatars/2");
  EXPECT_FALSE(fbObj.activeSelf());
  EXPECT_TRUE(avatar.activeSelf());
}

TEST(FBPictures, TargetDestroyedDuringTheDownloadIsLeftAlone) {
  PictureFixture f;
  auto& fb = f.startManager();
  auto& target = f.dev.create("preview");
  target.addComponent<engine::Image>("avatars/3");
  // The sequence runs on the FBManager's object here, which outlives the target.
  FBManager::myInstance(f.dev)->startCoroutine(fb.loadUserProfilePicEx(target, f.srv.url("/pic.bmp")));
  f.drv.step();
  target.destroy();
  ASSERT_TRUE(pumpUntil(f.drv, [&] { return f.dev.context<PictureCache>().size() == 1; }));
  f.drv.step(2);
  EXPECT_EQ(f.dev.find("preview"), nullptr);
  EXPECT_EQ(f.dev.runningCoroutines(), 0u);
}

TEST(FBPictures, EmptyAddressShowsTheStoredAvatarWithoutNetwork) {
  PictureFixture f;
  auto& fb = f.startManager();
  prefs(f.dev).profileID(7);
  auto& target = f.dev.create("preview");
  auto& img = target.addComponent<engine::Image>("");
  f.runner().startCoroutine(fb.loadUserProfilePicEx(target, ""));
  EXPECT_EQ(img.sprite, "avatars/7");
  EXPECT_EQ(net::workers(f.dev).running(), 0u);

  // A seat: the stored avatar goes into "fb", not into "Image".
  auto& seat = f.dev.create("profile");
  auto& fbObj = f.dev.create("fb", &seat);
  auto& fbImg = fbObj.addComponent<engine::Image>("");
  fbObj.setActive(false);
  auto& avatar = f.dev.create("Image", &seat);
  auto& avatarImg = avatar.addComponent<engine::Image>("avatars/1");
  Player player;
  f.runner().startCoroutine(fb.loadUserProfilePic(seat, "avatars/1", "", &player));
  EXPECT_EQ(fbImg.sprite, "avatars/7");
  EXPECT_EQ(avatarImg.sprite, "avatars/1");
  EXPECT_TRUE(fbObj.activeSelf());
  EXPECT_FALSE(avatar.activeSelf());
  EXPECT_EQ(player.mProfileTexture, "avatars/7");
  // Without a player only the seat changes.
  f.runner().startCoroutine(fb.loadUserProfilePic(seat, "avatars/1", "", nullptr));
  EXPECT_EQ(fbImg.sprite, "avatars/7");
}
