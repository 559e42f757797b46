/*
 * Tests profile pictures from raw bytes to the control that shows them. The decoder tests feed
 * hand-built headers to readPictureSize() and decodePicture(); the FBPictures tests serve files
 * from a local HTTP server and run the manager's loading coroutines on a device. A picture that
 * loads ends up in the PictureCache under "web:" plus its address, and the control's sprite is set
 * to that name. A failed one writes a log line and leaves control, player and cache as they were.
 */
#include <gtest/gtest.h>

#include "FakeGraph.h"
#include "TinyPicture.h"
#include "data/PreferenceManager.h"
#include "engine/PictureCache.h"
#include "engine/ui/Image.h"
#include "social/PictureDecoder.h"
#include "social/PictureHeader.h"
#include "net/Workers.h"

using namespace zepo;
using zepo::testing::tinyBmp;
using zepo::testing::pumpUntil;
using zepo::testing::SocialFixture;

namespace {

// A 2x2 24-bit BMP: top row red, green; bottom row blue, white.

struct PictureFixture : SocialFixture {
  // Three addresses for three ends: a picture that decodes, a successful answer whose body is no
  // picture, and a 404.
  PictureFixture() {
    srv.server().Get("/pic.bmp", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(tinyBmp(), "image/bmp");
    });
    srv.server().Get("/notimage", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html>hello</html>", "text/html");
    });
    srv.server().Get("/gone", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  }
  // A plain component on an object of its own, so a loading coroutine does not depend on the
  // object it fills.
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
  // Four bytes a pixel with alpha 255, top row first: red, green, then blue, white.
  const std::vector<uint8_t> want = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  EXPECT_EQ(p->rgba, want);
  // As a C string the last entry stops at its zero byte, so the decoder gets three bytes that
  // begin like a BMP and then end.
  for (const char* bad : {"", "not an image", "BM\x10\x00"}) {
    err.clear();
    EXPECT_FALSE(decodePicture(bad, &err)) << bad;
    EXPECT_FALSE(err.empty());
  }
}

namespace {

// Highest byte first, as PNG stores its numbers: 275 is 0x113 and becomes 00 00 01 13.
std::string be32(uint32_t v) {
  std::string s;
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}
// The first bytes of a PNG of w x h: enough for its header, no pixels.
std::string pngHeader(uint32_t w, uint32_t h) {
  // The 13 is the length of what follows "IHDR": four bytes of width, four of height and five
  // more. The explicit string lengths keep the zero bytes, which a plain literal would be cut at.
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) + std::string("\x08\x06\0\0\0", 5);
}
std::string jpegHeader(uint16_t w, uint16_t h) {
  std::string s = "\xFF\xD8";
  // The literal is split before "ab" because a and b are hex digits and would otherwise be read as
  // part of the \x04 escape.
  s += std::string("\xFF\xE0\x00\x04" "ab", 6);  // an APP0 segment to skip
  s += std::string("\xFF\xC2\x00\x11\x08", 5);
  // Height goes before width here, the reverse of the PNG and GIF helpers.
  s += static_cast<char>(h >> 8);
  s += static_cast<char>(h & 0xff);
  s += static_cast<char>(w >> 8);
  s += static_cast<char>(w & 0xff);
  return s + std::string(12, '\0');
}
std::string gifHeader(uint16_t screenW, uint16_t screenH, uint16_t frameW, uint16_t frameH) {
  // Lowest byte first: 9000 is 0x2328 and becomes 28 23.
  auto le16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; };
  std::string s = "GIF89a" + le16(screenW) + le16(screenH) + std::string("\0\0\0", 3);
  // A block between the screen size and the frame, so the reader has to step over it to find the
  // frame's own size.
  s += std::string("\x21\xF9\x04\0\0\0\0\0", 8);  // a graphic control extension
  return s + "\x2C" + le16(0) + le16(0) + le16(frameW) + le16(frameH) + std::string(1, '\0');
}

}  // namespace

// Reading the size and decoding are checked apart. Most entries are headers without pixels, so a
// size can be read although decoding fails; only the whole BMP is taken.
TEST(PictureDecoder, SizeComesFromTheHeaderAndTooLargeIsRefusedUndecoded) {
  struct Case {
    const char* name;
    std::string bytes;
    long w, h;  // 0: no size can be read
    bool taken;
  } cases[] = {
      {"png 275", pngHeader(275, 275), 275, 275, false /* no pixels follow */},
      {"png 20000", pngHeader(20000, 20000), 20000, 20000, false},
      {"png 4097 wide", pngHeader(4097, 10), 4097, 10, false},
      {"png cut short", pngHeader(20000, 20000).substr(0, 20), 0, 0, false},
      {"jpeg 300", jpegHeader(300, 200), 300, 200, false},
      {"jpeg 65535", jpegHeader(65535, 65535), 65535, 65535, false},
      {"gif frame larger than its screen", gifHeader(10, 10, 9000, 10), 9000, 10, false},
      {"bmp 2x2", tinyBmp(), 2, 2, true},
      {"webp", "RIFF\x10\0\0\0WEBPVP8 ", 0, 0, false},
  };
  for (auto& c : cases) {
    std::string err;
    auto size = readPictureSize(c.bytes, &err);
    EXPECT_EQ(size.has_value(), c.w > 0) << c.name << ": " << err;
    if (size) {
      EXPECT_EQ(size->width, c.w) << c.name;
      EXPECT_EQ(size->height, c.h) << c.name;
    }
    err.clear();
    EXPECT_EQ(decodePicture(c.bytes, &err).has_value(), c.taken) << c.name << ": " << err;
    // These headers would fail for want of pixels anyway; the text of the error shows that the
    // side limit refused them first.
    if (c.w > kMaxPictureSide || c.h > kMaxPictureSide) {
      EXPECT_NE(err.find("at most 4096 a side"), std::string::npos) << c.name << ": " << err;
    }
  }
}

// Two separate limits: the PNG is a short download that claims 20000x20000 pixels, while the BMP
// is a valid 2x2 picture followed by enough zeros to pass the byte limit.
TEST(FBPictures, OversizedPicturesAreRefusedWithADebugLine) {
  PictureFixture f;
  f.srv.server().Get("/huge.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(pngHeader(20000, 20000) + std::string(1024, '\0'), "image/png");
  });
  f.srv.server().Get("/heavy.bmp", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(tinyBmp() + std::string(kMaxPictureBytes, '\0'), "image/bmp");
  });
  struct Case {
    const char* path;
    const char* why;
  } cases[] = {{"/huge.png", "20000x20000 pixels"}, {"/heavy.bmp", "larger than 4194304 bytes"}};
  auto& fb = f.startManager();
  for (auto& c : cases) {
    auto& target = f.dev.create("preview");
    auto& img = target.addComponent<engine::Image>("avatars/3");
    // Both cases share one device; without clearing, the first case's line would satisfy the
    // second case's wait at once.
    f.dev.log().clear();
    f.runner().startCoroutine(fb.loadUserProfilePicEx(target, f.srv.url(c.path)));
    ASSERT_TRUE(pumpUntil(f.drv, [&] { return f.dev.log().contains("profile picture not loaded: "); })) << c.path;
    EXPECT_TRUE(f.dev.log().contains(c.why)) << c.path;
    // Two more frames, so a late change to the control would still be seen.
    f.drv.step(2);
    EXPECT_EQ(img.sprite, "avatars/3") << c.path;
    EXPECT_EQ(f.dev.context<PictureCache>().size(), 0u) << c.path;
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
  // 2 x 2 pixels of 4 bytes.
  EXPECT_EQ(p->rgba.size(), 16u);
  EXPECT_GT(f.dev.context<PictureCache>().revision(img.sprite), 0u);
}

TEST(FBPictures, FailedDownloadKeepsTheAvatar) {
  for (const char* path : {"/gone", "/notimage"}) {
    // A new fixture for each address, so the log line waited for belongs to this download.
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

// A seat has two children: "fb" for the downloaded picture and "Image" for the avatar. Success
// shows the first, hides the second and records the sprite on the player.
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
  // Player and seat are put back to the avatar state, so the failed load has something it could
  // wrongly change.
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

// The download is started by one step before the target goes. The picture still reaches the cache,
// and the coroutine must end without touching the destroyed object.
TEST(FBPictures, TargetDestroyedDuringTheDownloadIsLeftAlone) {
  PictureFixture f;
  auto& fb = f.startManager();
  auto& target = f.dev.create("preview");
  target.addComponent<engine::Image>("avatars/3");
  // The sequence runs on the FBManager's object here, which outlives the target.
  FBManager::myInstance(f.dev)->startCoroutine(fb.loadUserProfilePicEx(target, f.srv.url("/pic.bmp")));
  // One step with the target still alive, so that it is destroyed in the middle of the load and
  // not before it.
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
  // Checked without a step: with no address the coroutine finishes its work inside
  // startCoroutine().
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
  // The stored profile number 7 decides the sprite, not the "avatars/1" passed in.
  EXPECT_EQ(fbImg.sprite, "avatars/7");
  EXPECT_EQ(avatarImg.sprite, "avatars/1");
  EXPECT_TRUE(fbObj.activeSelf());
  EXPECT_FALSE(avatar.activeSelf());
  EXPECT_EQ(player.mProfileTexture, "avatars/7");
  // Without a player only the seat changes.
  f.runner().startCoroutine(fb.loadUserProfilePic(seat, "avatars/1", "", nullptr));
  EXPECT_EQ(fbImg.sprite, "avatars/7");
}
