/*
 * Builds the title screen as a tree of objects in code and ties it to the components that run it.
 * buildTitle makes the services, adds TitleScene to a host object, then passes that component to
 * one builder per area, which creates the objects and stores references to them in its fields.
 * Taps run the other way: button lambdas hold a reference to TitleScene or ProfileSelector and
 * call its methods. Order matters, because the house rules need the mode panel that
 * buildTitlePanel stores, and later siblings are placed over earlier ones. Panels and markers that
 * should not show at first are switched off here and switched on by the components.
 */
#include "frontend/TitleLayout.h"

#include <algorithm>
#include <functional>
#include <string>

#include "ads/AdsManager.h"
#include "assets/SpriteNames.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"
#include "frontend/ArrowMove.h"
#include "frontend/AvatarStrip.h"
#include "frontend/ProfileSelector.h"
#include "frontend/TitleScene.h"
#include "redirect/GameRedirectSystem.h"
#include "services/SoundManager.h"
#include "services/SoundToggle.h"
#include "social/FBManager.h"
#include "ui/ButtonTap.h"
#include "ui/Look.h"
#include "ui/TextInputLabel.h"
#include "ui/ScreenNames.h"

namespace zepo {

using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::Vec2;
using engine::Vec3;

namespace {

// Adds nothing to LookBuilder. With no constructor of its own, Builder b{d} passes the device
// straight to the base.
struct Builder : LookBuilder {};

// Sprite name of an avatar, counted from 1: avatar(3) is the prefix followed by "3".
// TitleScene::updateProfPic builds the same name from the stored profile ID, so the two must stay
// in step.
std::string avatar(int n) { return std::string(sprites::kAvatarPrefix) + std::to_string(n); }

// The lambdas capture ts by reference. That holds because the buttons hang under the host object
// that carries the component.
void buildTitlePanel(Builder& b, GameObject& host, TitleScene& ts) {
  auto& layout = b.node("TitleLayout", &host, {0, 0}, {1920, 1080});
  ts.mTitleLayout = layout.ref();

  // Avatar 1 is a placeholder; loadProfilePic puts the stored avatar or the Facebook picture in
  // its place.
  auto& pic = b.button("ProfilePic", &layout, "", {-780, 380}, {170, 170}, [&ts] { ts.onProfilePicTap(); },
                       avatar(1));
  ts.mProfileImage = pic.getRef<Image>();
  b.image("frame", &pic, sprites::kAvatarFrame, {0, 0}, {190, 190});
  // Left empty here, since the name comes from the preferences or the login once TitleScene runs.
  ts.mProfileName = b.plainText("ProfileName", &layout, "", {-780, 255}, {340, 56}, 36).getRef<Text>();
  b.button("FBButton", &layout, "Facebook", {760, 440}, {300, 90}, [&ts] { ts.onFBBtnTap(); }, sprites::kBlueButton);

  // Music and effects switches.
  auto& switches = b.node("SoundSwitches", &layout, {0, 0});
  // These two are plain images turned into buttons without a tap callback. SoundToggle gets the
  // images below, and TitleScene hears of music changes through that component's event.
  auto& music = b.image("Music", &switches, SoundToggle::kSoundOn, {700, -450}, {100, 100}, true);
  auto& sfx = b.image("Sfx", &switches, SoundToggle::kSfxOn, {830, -450}, {100, 100}, true);
  for (auto* o : {&music, &sfx}) {
    o->addComponent<engine::Button>();
    o->addComponent<ButtonTap>();
  }
  auto& toggles = switches.addComponent<SoundToggle>();
  toggles.mBgToggle = music.getRef<Image>();
  toggles.mSfxToggle = sfx.getRef<Image>();

  // Empty until TitleScene::start writes the version into it.
  ts.Version = b.text("Version", &layout, "", {-780, -490}, {340, 44}, 26, Color(1, 1, 1, 0.7f)).getRef<Text>();

  b.button("Play", &layout, "PLAY", {0, -60}, {440, 140}, [&ts] { ts.play(); });
  auto& hint = b.node("Hint", &layout, {290, -60}, {90, 90});
  auto& arrow = b.image("Arrow", &hint, sprites::kHintArrow, {0, 0}, {90, 90});
  // Half a turn, so the arrow faces the other way: the hint stands to the right of Play and has to
  // point back at it.
  arrow.setLocalRotation({0, 0, 180});
  arrow.addComponent<ArrowMove>();

  // Three buttons 420 wide with centres 480 apart leave gaps of 60 between them.
  auto& modes = b.node("PlayType", &layout, {0, -300}, {1500, 160});
  b.button("Local", &modes, "Play Local", {-480, 0}, {420, 130}, [&ts] { ts.onPlayLocal(); },
           sprites::kGreenButton);
  b.button("Online", &modes, "Play Online", {0, 0}, {420, 130}, [&ts] { ts.onPlayMultiplayer(); },
           sprites::kBlueButton);
  b.button("Friends", &modes, "Play With Friends", {480, 0}, {420, 130}, [&ts] { ts.onPlayWithFriends(); },
           sprites::kYellowButton);
  // Hidden until showPlayTypeDlg switches it on. The reference below is what that method and the
  // house rules reach it by.
  modes.setActive(false);
  ts.mPlayTypePanel = modes.ref();
}

void buildProfileEditor(Builder& b, GameObject& host, TitleScene& ts) {
  auto& layout = b.node("ProfileLayout", &host, {0, 0}, {1920, 1080});
  ts.mProfileLayout = layout.ref();
  // Built switched off, so the editor wakes up once it is wired.
  layout.setActive(false);
  // The lambdas below keep this reference. The component sits on the layout that also holds their
  // buttons.
  auto& sel = layout.addComponent<ProfileSelector>();

  b.image("Panel", &layout, sprites::kPanel, {0, 0}, {1560, 960}, true);
  b.text("title", &layout, "Your Profile", {0, 400}, {900, 80}, 52).getComponent<Text>()->bold = true;

  auto& preview = b.image("Preview", &layout, avatar(1), {-470, 170}, {280, 280});
  b.image("frame", &preview, sprites::kAvatarFrame, {0, 0}, {310, 310});
  sel.mProfileImage = preview.getRef<Image>();

  b.text("NameLabel", &layout, "Your name", {180, 250}, {640, 50}, 34, Color(1, 1, 1, 0.8f));
  auto& field = b.textInput("NameField", &layout, "Type your name", {180, 160}, {640, 96});
  sel.mNameField = field.getRef<engine::TextInput>();

  // The strip of avatars: six in view, scrolled by drags or the arrows.
  constexpr float kSpacing = 200, kView = 1200;
  auto& strip = b.image("Strip", &layout, "", {0, -120}, {kView, 200}, true, Color(0, 0, 0, 0.2f));
  auto& scroll = strip.addComponent<engine::ScrollList>();
  scroll.vertical = false;
  scroll.normalizedPosition = {0, 0};
  // How far the content can travel: 12 avatars * 200 - 1200 in view = 1200. Position 0 shows
  // avatars 1 to 6 and position 1 shows 7 to 12, so a change of spacing or view width must go
  // through these constants.
  scroll.scrollRange = {ProfileSelector::kAvatarCount * kSpacing - kView, 0};
  strip.addComponent<AvatarStrip>().spacing = kSpacing;
  sel.mScroller = strip.getRef<engine::ScrollList>();
  auto& content = b.node("Content", &strip);
  for (int n = 1; n <= ProfileSelector::kAvatarCount; ++n) {
    // Avatar 1 lies at x 0 and avatar 12 at 2200. The number is captured by value, because the
    // loop variable changes and is gone by the time of a tap.
    auto& a = b.button("Avatar" + std::to_string(n), &content, "", {(n - 1) * kSpacing, 0}, {170, 170},
                       [&sel, n] { sel.onProfilePictureSelected(n); }, avatar(n));
    // The marker is larger than the avatar (196 against 170), so it shows as a rim. It starts
    // hidden, and its slot is n - 1: avatar 12 uses entry 11.
    auto& marker = b.image("marker", &a, sprites::kAvatarMarker, {0, 0}, {196, 196});
    marker.setActive(false);
    sel.mAllProfiles[static_cast<size_t>(n - 1)] = marker.getRef<Image>();
  }
  // The same arrow sprite serves both directions; this one is turned half round.
  b.button("ArrowLeft", &layout, "", {-690, -120}, {100, 100}, [&sel] { sel.onScrollLeft(); }, sprites::kArrowButton)
      .setLocalRotation({0, 0, 180});
  b.button("ArrowRight", &layout, "", {690, -120}, {100, 100}, [&sel] { sel.onScrollRight(); },
           sprites::kArrowButton);

  // The last argument is the name of the label child, which ProfileSelector looks for as "Text" to
  // change the caption.
  b.button("FBButton", &layout, "Login", {-260, -360}, {400, 120}, [&sel] { sel.onLoginToFB(); },
           sprites::kBlueButton, "Text");
  // The title panel has an "FBButton" too. Searching from the profile layout finds this one, and
  // the name must match the one given just above.
  sel.mLogoutBtn = layout.find("FBButton")->ref();
  b.button("Continue", &layout, "Continue", {260, -360}, {400, 120}, [&sel] { sel.onContinue(); },
           sprites::kGreenButton);
}

void buildDialogs(Builder& b, GameObject& host, TitleScene& ts) {
  // First-launch avatar dialog: each choice is stored by its name.
  auto& avatarDlg = b.dialog("ProfileDlg", &host, "Pick Your Player", {1100, 560});
  // The order pairs names with pictures: "0m" shows avatar 1 and "0f" shows avatar 4. These
  // strings are what onProfileSelected stores, so renaming one changes the stored value.
  const char* names[6] = {"0m", "1m", "2m", "0f", "1f", "2f"};
  for (int i = 0; i < 6; ++i) {
    const std::string name = names[i];
    // Centres run from -400 to 400 in steps of 160, which leaves 20 between buttons 140 wide. The
    // name is copied into the lambda, as the loop's string ends with each pass.
    b.button(name, avatarDlg.find("dlg"), "", {-400 + i * 160.0f, -40}, {140, 140},
             [&ts, name] { ts.onProfileSelected(name); }, avatar(i + 1));
  }
  ts.mProfileDlg = avatarDlg.ref();

  auto& players = b.dialog("SelectPlayersDlg", &host, "Number of Players", {900, 520});
  auto* pPanel = players.find("dlg");
  for (int i = 0; i < 3; ++i) {
    // Toggles 0, 1 and 2 stand for 2, 3 and 4 players. The same text is the label and the tag;
    // onNumOfPlayerSelcted parses the tag as the seat count, so it must stay a plain number.
    const std::string n = std::to_string(i + 2);
    auto& t = b.image("Toggle" + n, pPanel, sprites::kRoundButton, {-220 + i * 220.0f, 30}, {150, 150}, true);
    auto& bg = b.image("bg", &t, sprites::kToggleOn, {0, 0}, {170, 170});
    b.text("label", &t, n, {0, 0}, {150, 150}, 70).getComponent<Text>()->bold = true;
    auto& tog = t.addComponent<engine::Toggle>();
    tog.tag = n;
    // The three carry the same group number. showSlectPlayerDlg turns one on and does not itself
    // turn the others off.
    tog.group = 0;
    // The highlight starts hidden and follows the toggle through the subscription below.
    // Subscribing before the default is switched on lets that change light its highlight as well.
    bg.setActive(false);
    tog.onValueChanged.subscribe([&ts, &tog](bool) { ts.onToggleValueChanged(tog); });
    ts.mSelectPlayerToggles[static_cast<size_t>(i)] = t.getRef<engine::Toggle>();
  }
  // The layout keeps exactly one on.
  ts.mSelectPlayerToggles[2]->setIsOn(true);
  b.button("Confirm", pPanel, "Play", {0, -170}, {360, 110}, [&ts] { ts.onNumOfPlayerSelcted(); },
           sprites::kGreenButton);
  ts.mSelectPlayersDlg = players.ref();

  // OK and the back key both end in onHideNoInternetDlg, so the dialog flag is cleared either way.
  auto& noNet = b.dialog("NoInternetDlg", &host, "No Connection", {900, 480});
  b.text("message", noNet.find("dlg"), "Connect to the internet to play online.", {0, 20}, {800, 120}, 36);
  b.button("OK", noNet.find("dlg"), "OK", {0, -150}, {300, 110}, [&ts] { ts.onHideNoInternetDlg(); },
           sprites::kGreenButton);
  ts.mNoInternetDlg = noNet.ref();

  auto& room = b.dialog("PrivateRoomDlg", &host, "Play With Friends", {1000, 520});
  auto* rPanel = room.find("dlg");
  b.button("Create", rPanel, "Create Room", {-230, -40}, {400, 130}, [&ts] { ts.onCreatePrivateRoom(); },
           sprites::kGreenButton);
  b.button("Join", rPanel, "Join Room", {230, -40}, {400, 130}, [&ts] { ts.onShowJoinRoomDlg(); },
           sprites::kBlueButton);
  b.button("Close", rPanel, "", {450, 210}, {90, 90}, [&ts] { ts.hideCreateRoomDlg(); }, sprites::kCloseButton);
  ts.mPrivateRoomDlg = room.ref();

  // Over the friends dialog, and larger, so none of it shows round the edge.
  auto& join = b.dialog("PrivateRoomJoinDlg", &host, "Enter Room Code", {1060, 580});
  auto* jPanel = join.find("dlg");
  auto& code = b.textInput("CodeInput", jPanel, "Room code", {0, 50}, {560, 100});
  // The button's lambda keeps its own copy of this reference and reads the text at the moment of
  // the tap; a field that is gone gives an empty string.
  auto codeRef = code.getRef<engine::TextInput>();
  ts.mJoinCodeInput = codeRef;
  // Stays empty until onJoinPrivateRoom has something to say about the code, and is cleared each
  // time the dialog is opened by onShowJoinRoomDlg.
  ts.mJoinCodeError =
      b.plainText("Error", jPanel, "", {0, -40}, {900, 50}, 30, Color::rgb8(255, 190, 150)).getRef<Text>();
  b.button("Join", jPanel, "Join", {0, -180}, {340, 110},
           [&ts, codeRef] { ts.onJoinPrivateRoom(codeRef ? codeRef->text() : std::string()); },
           sprites::kGreenButton);
  b.button("Close", jPanel, "", {470, 230}, {90, 90}, [&ts] { ts.hideJoinRoomDlg(); }, sprites::kCloseButton);
  ts.mPrivateRoomJoinDlg = join.ref();

  auto& quit = b.dialog("QuitDlg", &host, "Quit the game?", {800, 440});
  b.button("Yes", quit.find("dlg"), "Yes", {-170, -110}, {280, 110}, [&ts] { ts.onQuitYES(); },
           sprites::kRedButton);
  b.button("No", quit.find("dlg"), "No", {170, -110}, {280, 110}, [&ts] { ts.hideQuitDlg(); },
           sprites::kGreenButton);
  ts.mQuitDlg = quit.ref();
}

}  // namespace

void buildTitle(engine::Device& d, GameObject& root) {
  // The services live for the whole run; the first screen makes them.
  makeSoundManager(d);
  // Created on the device instead of under the root, and only when there is none yet, so a second
  // build of the title adds no duplicate. TitleScene::start finds it by this exact name.
  if (!FBManager::myInstance(d)) d.create("FBManager").addComponent<FBManager>();
  makeAdsManager(d);

  Builder b{d};
  auto& host = b.node("TitleScene", &root, {0, 0}, {1920, 1080});
  // Added while its fields are still empty. onEnable needs only the device's events, but start
  // reads the wired fields, so it must not run before the builders below are done.
  auto& ts = host.addComponent<TitleScene>();
  b.image("BG", &host, sprites::kBackgrounds[0], {0, 0}, {1920, 1080});
  auto& android = b.image("TitleAndroid", &host, sprites::kLogo, {0, 250}, {760, 330});
  auto& ios = b.image("TitleIos", &host, sprites::kLogo, {0, 250}, {760, 330});
  // Both logos start hidden; TitleScene::start switches the Android one on.
  android.setActive(false);
  ios.setActive(false);
  ts.mTitleImageAndroid = android.ref();
  ts.mTitleImageIos = ios.ref();

  buildTitlePanel(b, host, ts);
  buildProfileEditor(b, host, ts);
  buildDialogs(b, host, ts);
  // Must follow buildTitlePanel, which sets mPlayTypePanel; without that panel no house rules are
  // built.
  if (auto* modes = ts.mPlayTypePanel.get()) buildHouseRules(b, host, *modes, ts);

  // The start-up redirect check, over everything else.
  b.node("Redirect", &root, {0, 0}, {1920, 1080}).addComponent<GameRedirectSystem>();
}

void registerFrontendScreens(engine::Screens& screens) {
  registerScreen(screens, Screen::Title, [](engine::Device& d, GameObject& root) { buildTitle(d, root); });
}

}  // namespace zepo
