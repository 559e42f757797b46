// The profile editor: the avatar strip, the markers, the name field and the
// Facebook button, every choice stored at once.
#include "LocalServer.h"
#include "TitleFixture.h"
#include "engine/ui/ScrollList.h"
#include "frontend/PlayerName.h"
#include "social/FBManager.h"
#include "net/AppConfig.h"

namespace zepo::test {
namespace {

class Editor : public TitleFixture {
 public:
  void openEditor() {
    returningPlayer();
    openTitle();
    tap(kTitle + "ProfilePic");
    ASSERT_TRUE(active("TitleScene/ProfileLayout"));
  }
  engine::ScrollList& strip() { return *at(kEditor + "Strip").getComponent<engine::ScrollList>(); }
  engine::TextInput& field() { return *at(kEditor + "NameField").getComponent<engine::TextInput>(); }
  int markersShown() {
    int n = 0;
    for (int i = 1; i <= 12; ++i) n += find(kEditor + "Strip/Content/Avatar" + std::to_string(i) + "/marker")->activeSelf();
    return n;
  }
  std::string fieldLabel() { return text(kEditor + "NameField/Text"); }
  // A tap on the editor's panel, where there is no control.
  void tapEmpty() {
    drv.tapAt({0, 420});
    drv.step();
  }
};

TEST_F(Editor, TheArrowsScrollTheStripToTheTwelfthAvatar) {
  openEditor();
  EXPECT_TRUE(active(kEditor + "Strip/Content/Avatar1"));
  EXPECT_FALSE(active(kEditor + "Strip/Content/Avatar12")) << "outside the strip";
  // An arrow moves the avatars its way: the left one slides them left,
  // bringing in those at the right end.
  for (int i = 0; i < 8 && !active(kEditor + "Strip/Content/Avatar12"); ++i) {
    tap(kEditor + "ArrowLeft");
    wait(1.5);
  }
  ASSERT_TRUE(active(kEditor + "Strip/Content/Avatar12"));
  EXPECT_FALSE(active(kEditor + "Strip/Content/Avatar1"));
  tap(kEditor + "Strip/Content/Avatar12");
  EXPECT_EQ(markersShown(), 1);
  EXPECT_TRUE(active(kEditor + "Strip/Content/Avatar12/marker"));
  EXPECT_EQ(p().profileID(), 12);
  EXPECT_TRUE(p().isProfilePicChanged());
  EXPECT_EQ(sprite(kEditor + "Preview"), "avatars/12");
  tap(kEditor + "Continue");
  EXPECT_EQ(sprite(kTitle + "ProfilePic"), "avatars/12");
}

TEST_F(Editor, ScrollingPastAnEndFirstStepsBackFromIt) {
  openEditor();
  strip().normalizedPosition.x = 0;
  tap(kEditor + "ArrowLeft");
  EXPECT_TRUE(dev.log().contains("0.1"));
  EXPECT_GT(strip().velocity.x, 0) << "content moving left: towards the right end";
  wait(5);
  strip().normalizedPosition.x = 1;
  dev.log().clear();
  tap(kEditor + "ArrowRight");
  EXPECT_TRUE(dev.log().contains("0.9"));
  EXPECT_LT(strip().velocity.x, 0);
  // 900 layout units per second over the strip's scroll range.
  // 900 layout units per second over the strip's scroll range, less one
  // frame of slowing down.
  EXPECT_NEAR(strip().velocity.x, -900.0f / strip().scrollRange.x, 0.03f);
}

TEST_F(Editor, ATypedNameIsStoredWhenTheEditEnds) {
  openEditor();
  tap(kEditor + "NameField");
  for (int i = 0; i < 5; ++i) dev.input().backspace();
  type("Zoë");
  EXPECT_EQ(fieldLabel(), "Zoë|");
  tap(kEditor + "Continue");
  EXPECT_EQ(p().playerName(), "Zoë");
  EXPECT_TRUE(p().isProfileNameChanged());
  EXPECT_TRUE(dev.log().contains("onNameEdited: Zoë"));
  EXPECT_EQ(text(kTitle + "ProfileName"), "Zoë");
}

TEST_F(Editor, AClearedNameComesBackAndNothingIsStored) {
  openEditor();
  tap(kEditor + "NameField");
  for (int i = 0; i < 8; ++i) dev.input().backspace();
  drv.step();
  EXPECT_EQ(field().text(), "");
  tapEmpty();  // a tap elsewhere ends the edit
  EXPECT_EQ(field().text(), "GUEST");
  EXPECT_EQ(p().playerName(), "GUEST");
  EXPECT_FALSE(p().isProfileNameChanged());
}

TEST_F(Editor, TheNameFieldTakesSixteenCharactersOfAnyScript) {
  struct Case {
    std::string typed, stored;
  } cases[] = {
      {"ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOP"},
      {"Ωμέγα", "Ωμέγα"},
      {std::string(20, 'x'), std::string(16, 'x')},
  };
  std::string families, sixteenFamilies;
  for (int i = 0; i < 20; ++i) families += "👩‍👩‍👧‍👦";
  for (int i = 0; i < 16; ++i) sixteenFamilies += "👩‍👩‍👧‍👦";
  openEditor();
  auto run = [&](const std::string& typed, const std::string& stored, bool perCodePoint = true) {
    tap(kEditor + "NameField");
    for (int i = 0; i < 40; ++i) dev.input().backspace();
    // One code point at a time, as a keyboard may send it.
    for (size_t at = 0; perCodePoint && at < typed.size();) {
      size_t len = 1;
      while (at + len < typed.size() && (static_cast<unsigned char>(typed[at + len]) & 0xC0) == 0x80) ++len;
      dev.input().typeText(typed.substr(at, len));
      at += len;
    }
    if (!perCodePoint) dev.input().typeText(typed);
    drv.step();
    tapEmpty();
    if (!stored.empty()) {
      EXPECT_EQ(p().playerName(), stored) << typed;
    }
    EXPECT_LE(p().playerName().size(), kMaxNameBytes);
    EXPECT_LE(characterCount(field().text()), kMaxNameLength) << typed;
  };
  for (auto& k : cases) run(k.typed, k.stored);
  // Emoji as an emoji keyboard sends them: a whole family at a time.
  {
    tap(kEditor + "NameField");
    for (int i = 0; i < 40; ++i) dev.input().backspace();
    for (int i = 0; i < 20; ++i) dev.input().typeText("👩‍👩‍👧‍👦");
    drv.step();
    tapEmpty();
    EXPECT_EQ(p().playerName(), sixteenFamilies);
  }
  // Joiners and accents piling onto the last character stay bounded.
  run(families, "");
  std::string zalgo = "Z";
  for (int i = 0; i < 400; ++i) zalgo += "\xCC\x88";
  run(zalgo, "");
}

TEST_F(Editor, TheFacebookButtonReadsLoginOrLogoutAsTheEditorOpens) {
  openEditor();
  EXPECT_EQ(text(kEditor + "FBButton/Text"), "Login");
  tap(kEditor + "Continue");
  sdk->loggedIn = true;
  tap(kTitle + "ProfilePic");
  EXPECT_EQ(text(kEditor + "FBButton/Text"), "Logout");
}

TEST_F(Editor, WithoutANetworkTheFacebookButtonClosesTheEditorOntoTheNotice) {
  openEditor();
  online = false;
  tap(kEditor + "FBButton");
  EXPECT_FALSE(active("TitleScene/ProfileLayout"));
  EXPECT_TRUE(active("TitleScene/TitleLayout"));
  EXPECT_TRUE(active("TitleScene/NoInternetDlg"));
  EXPECT_EQ(sdk->logIns, 0);
}

// A picture server standing in for the Graph API's picture paths.
class FacebookProfile : public Editor {
 public:
  // Before the server: it stops, and its handlers end, before these go.
  std::vector<std::string> asked;
  std::mutex mu;
  testing::LocalServer srv;
  FacebookProfile() {
    srv.server().Get(R"(/(\d+)/picture)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      asked.push_back(req.path + "?width=" + req.get_param_value("width") + "&height=" +
                      req.get_param_value("height"));
      res.status = 404;
    });
    dev.settings().set(config::kGraphUrl, srv.url());
  }
  // The download runs on a worker: waits in real time, frames going on.
  bool askedFor(const std::string& what) {
    for (int i = 0; i < 2500; ++i) {
      {
        std::lock_guard lock(mu);
        if (std::find(asked.begin(), asked.end(), what) != asked.end()) return true;
      }
      drv.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
};

TEST_F(FacebookProfile, LoggedInWithoutOwnChoicesTheTitleShowsTheFacebookPictureAndName) {
  returningPlayer();
  sdk->loggedIn = true;
  p().profileID(7);
  openTitle();
  FBManager::events(dev).onFBLoginSuccess.raise();  // as at every start
  drv.step();
  EXPECT_TRUE(askedFor("/4242/picture?width=275&height=275"));
  EXPECT_EQ(text(kTitle + "ProfileName"), "Fiona");
  EXPECT_EQ(p().playerName(), "Fiona");

  // The editor shows the same picture and leaves the markers alone.
  tap(kTitle + "ProfilePic");
  EXPECT_EQ(markersShown(), 0);
  EXPECT_EQ(p().profileID(), 7);
  EXPECT_FALSE(p().isProfilePicChanged());
  // Choosing an avatar and a name wins over Facebook until the next start.
  tap(kEditor + "Strip/Content/Avatar2");
  tap(kEditor + "NameField");
  for (int i = 0; i < 8; ++i) dev.input().backspace();
  type("Nell");
  tap(kEditor + "Continue");
  EXPECT_EQ(sprite(kTitle + "ProfilePic"), "avatars/2");
  EXPECT_EQ(text(kTitle + "ProfileName"), "Nell");
  FBManager::events(dev).onFBNameRecvd.raise("Fiona");
  EXPECT_EQ(text(kTitle + "ProfileName"), "Nell") << "the player's own name wins";
  FBManager::events(dev).onFBLoginSuccess.raise();
  EXPECT_FALSE(p().isProfilePicChanged());
  EXPECT_EQ(text(kTitle + "ProfileName"), "Fiona");
}

TEST_F(FacebookProfile, TheEditorsFacebookButtonLogsInAndOut) {
  openEditor();
  tap(kEditor + "FBButton");
  EXPECT_EQ(sdk->logIns, 1);
  EXPECT_FALSE(active("TitleScene/ProfileLayout"));
  EXPECT_TRUE(active("TitleScene/TitleLayout"));
  EXPECT_TRUE(askedFor("/4242/picture?width=275&height=275"));
  EXPECT_EQ(text(kTitle + "ProfileName"), "Fiona");
  tap(kTitle + "FBButton");
  EXPECT_EQ(sdk->logOuts, 1);
  EXPECT_EQ(text(kTitle + "ProfileName"), "Guest");
  EXPECT_EQ(p().playerName(), "Guest");
  EXPECT_EQ(sprite(kTitle + "ProfilePic"), "avatars/" + std::to_string(p().profileID()));
}

}  // namespace
}  // namespace zepo::test
