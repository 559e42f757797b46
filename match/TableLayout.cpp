/*
 * Builds the table screen as a tree of objects and gives GameScene a reference to the parts it
 * later shows, hides, moves or rewrites. One function lays out both table sizes, taking its seat
 * positions from one of two small tables of places. Taps travel the other way: the buttons'
 * handlers call straight into the GameScene component made at the start. Siblings are drawn in the
 * order they are made, so the sequence of the blocks matters: piles and seats first, then what
 * must lie over the cards, then the dialogs and the result screen.
 */
#include "match/TableLayout.h"

#include <algorithm>
#include <cmath>

#include "assets/SpriteNames.h"
#include "cards/CardTemplate.h"
#include "engine/ui/Button.h"
#include "engine/ui/Clip.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "match/ChatLayout.h"
#include "match/GameScene.h"
#include "match/HouseRuleEffects.h"
#include "match/ResultBridge.h"
#include "match/ShareRoomDialog.h"
#include "match/online/MultiplayerManager.h"
#include "services/Timer.h"
#include "ui/Look.h"
#include "ui/ScreenNames.h"

namespace zepo {

using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::Vec2;
using engine::Vec3;

namespace {

struct Builder : LookBuilder {
  // Makes a hidden image with a frame animation at 12 frames a second. The frames are the prefix
  // followed by 0 up to kClipFrames - 1, and the image itself starts on frame 0. Whoever plays the
  // clip has to activate the object first.
  GameObject& clip(const std::string& name, GameObject* parent, const std::string& prefix, Vec3 pos, Vec2 size) {
    auto& o = image(name, parent, prefix + "0", pos, size);
    auto& c = o.addComponent<engine::Clip>();
    for (int i = 0; i < sprites::kClipFrames; ++i) c.frames.push_back(prefix + std::to_string(i));
    c.fps = 12;
    o.setActive(false);
    return o;
  }
};

// Where one seat's parts go. The anchor and the profile are measured from the table's centre, y
// upwards, but the bubble is measured from the profile, its parent: seat 0's {0, 150} lands at
// {-700, -235} on the table.
struct SeatPlace {
  Vec3 anchor;   // hand anchor
  Vec3 profile;  // profile panel
  Vec3 bubble;   // the ZEPO call, beside the panel and inside the window
};

// Seat 0 at the bottom, then clockwise: left, top, right.
const SeatPlace kFourSeats[4] = {
    {{-420, -385}, {-700, -385}, {0, 150}},
    {{-760, -200}, {-860, 150}, {20, 150}},
    {{-110, 385}, {-400, 400}, {-230, 20}},
    {{760, -200}, {860, 150}, {-20, 150}},
};
// With two players seat 1 sits at the top, not on the left. These rows repeat rows 0 and 2 of
// kFourSeats, so a change to the bottom or top place belongs in both tables.
const SeatPlace kTwoSeats[2] = {
    {{-420, -385}, {-700, -385}, {0, 150}},
    {{-110, 385}, {-400, 400}, {-230, 20}},
};

}  // namespace

void buildTable(engine::Device& d, GameObject& root, bool twoSeats) {
  Builder b{d};
  auto& table = b.node("Table", &root, {0, 0}, {1920, 1080});
  // The handlers below capture gs by reference and run long after this function has returned. That
  // works because gs names the component itself, which lives on the table, the parent object of
  // the buttons that hold those handlers.
  auto& gs = table.addComponent<GameScene>();
  table.addComponent<MultiplayerManager>();

  gs.mBGImage = b.image("BG", &table, sprites::kBackgrounds[0], {0, 0}, {1920, 1080}).ref();
  gs.mColorLayer = b.image("ColorLayer", &table, sprites::kTableTint, {0, 0}, {1920, 1080}, false,
                           Constants::COLOR_NONE)
                       .ref();

  // Draw pile, its tap target and the discard pile.
  const Vec3 deckPos{-150, 40};
  auto& deckPic = b.image("Deck", &table, sprites::kCardBack, deckPos, {kCardWidth, kCardHeight});
  deckPic.setLocalRotation({0, 0, -60});
  deckPic.setActive(false);
  gs.mDeck = deckPic.ref();
  // Shares deckPos with the deck picture and the tap target further down; move all three together
  // through that constant.
  auto& cardRoot = b.node("CardRoot", &table, deckPos, {kCardWidth, kCardHeight});
  gs.mCardRoot = cardRoot.ref();
  gs.mDropTarget = b.node("DropTarget", &table, {150, 40}, {kCardWidth, kCardHeight}).ref();
  // Right of the pile, clear of a card landed at any of its angles.
  auto& marker = b.image("WildColor", &table, sprites::kColorShapes[0], {150 + 165, 40}, {84, 84});
  marker.setActive(false);
  gs.mWildColorMarker = marker.ref();

  // Seats.
  const int seats = twoSeats ? 2 : 4;
  // The index s is the seat number throughout GameScene's arrays. With two seats only entries 0
  // and 1 are filled here, so code that walks four entries must allow for the rest having no
  // object.
  for (int s = 0; s < seats; ++s) {
    const SeatPlace& place = twoSeats ? kTwoSeats[s] : kFourSeats[s];
    const std::string n = std::to_string(s);
    gs.mCardPlaceHolders[s] = b.node("hand" + n, &table, place.anchor, {kCardWidth, kCardHeight}).ref();

    auto& profile = b.node("profile" + n, &table, place.profile, {200, 240});
    gs.mProfiles[s] = profile.ref();
    auto& glow = b.image("glow", &profile, sprites::kSeatGlow, {0, 20}, {230, 230});
    glow.setActive(false);
    gs.mProfileGlows[s] = glow.ref();
    // The timer stays active to hear app pauses; stopping hides its ring.
    auto& timer = b.node("timer", &profile, {0, 20}, {190, 190});
    auto& ring = b.image("ring", &timer, sprites::kTimerRing, {0, 0}, {190, 190});
    ring.getComponent<Image>()->fillMethod = engine::FillMethod::Radial;
    ring.setActive(false);
    auto& t = timer.addComponent<Timer>();
    // Ties the timer to its seat; the ring it drives is the child image made just above.
    t.mId = s;
    t.timerImage = ring.getRef<Image>();
    gs.mTimers[s] = timer.ref();
    auto& pic = b.node("profilePic", &profile, {0, 20}, {160, 160});
    gs.mProfileImages[s] = pic.ref();
    auto& frame = b.image("Image", &pic, sprites::kAvatarFrame, {0, 0}, {160, 160});
    // Avatar sprites are numbered from 1 and seats from 0, so seat 0 gets picture 1 and seat 3
    // picture 4.
    b.image("Image", &frame, std::string(sprites::kAvatarPrefix) + std::to_string(s + 1), {0, 0}, {144, 144});
    auto& fb = b.image("fb", &pic, "", {0, 0}, {144, 144});
    fb.getComponent<Image>()->sprite.clear();
    fb.setActive(false);
    gs.mProfileNames[s] = b.plainText("name", &profile, "", {0, -90}, {240, 44}, 30).ref();
    // A tag on the picture's lower edge, clear of the hands beside it.
    auto& tag = b.panel("computer", &profile, {0, -56}, {136, 36});
    b.text("label", &tag, "computer", {0, 0}, {124, 30}, 22, Color::rgb8(200, 215, 230));
    tag.setActive(false);
    // Each seat gets a button so that the arrays line up, but only seat 0, the local player's,
    // acts on a tap. The seat is captured by value because the loop variable is gone by the time
    // of the tap.
    auto& pass = b.button("pass", &profile, "Pass", {0, -150}, {200, 76}, [&gs, s] {
      if (s == 0) gs.onPassByplayer();
    });
    pass.setActive(false);
    gs.mPassButtons[s] = pass.ref();
    // Badges are hidden by a scale of zero, not by being inactive: to show one, scale it up.
    // Activating it changes nothing.
    auto badge = [&](const char* name, const char* sprite, Vec3 pos) -> GameObject& {
      auto& o = b.image(name, &profile, sprite, pos, {120, 120});
      o.setLocalScale({0, 0, 0});
      return o;
    };
    gs.mPlusCardIndicators[s] = badge("plus", sprites::kPlusTwoBadge, {110, 90}).ref();
    gs.mSkipTurnBtns[s] = badge("skip", sprites::kSkipBadge, {-110, 90}).ref();
    gs.mZepoChallenged[s] = badge("caught", sprites::kCaughtBadge, {110, -40}).ref();
    auto& call = b.clip("zepo", &profile, sprites::kZepoCall, place.bubble, {200, 90});
    // clip() has filled the list with numbered names, but the call is a single picture under the
    // plain name, so the whole list is replaced by that one frame.
    call.getComponent<engine::Clip>()->frames = {sprites::kZepoCall};
    gs.mZEPOBtns[s] = call.ref();
    auto& left = b.text("left", &profile, "left the game", {0, 20}, {220, 50}, 28, Color(1, 0.8f, 0.8f));
    left.setActive(false);
    gs.mPlayerLeftText[s] = left.ref();
    // Over the picture's top edge, on a dark plate: readable on any table,
    // and the face stays in view. At the side seats it moves in to stay on screen.
    const float inward = std::max(0.0f, std::fabs(place.profile.x) + 150 - 945);
    // The label is 300 wide, so it reaches 150 to each side of its centre, and it is kept within
    // 945 of the table's centre. At x = 860 that gives 860 + 150 - 945 = 65, so the left seat's
    // label shifts by +65 and the right one's by -65. At 700 and 400 the sum is negative and the
    // label stays centred.
    auto& away = b.text("away", &profile, "Reconnecting...", {place.profile.x > 0 ? -inward : inward, 112}, {300, 46},
                        30, Color::rgb8(255, 236, 140));
    away.getComponent<engine::Text>()->bold = true;
    away.addComponent<Image>(sprites::kPanel, Color(0.05f, 0.07f, 0.1f, 0.8f), false);
    away.setActive(false);
    gs.mAwayText[s] = away.ref();
  }

  gs.mDirections[0] = b.image("dirCW", &table, sprites::kDirectionCW, {0, 40}, {520, 520}).ref();
  gs.mDirections[1] = b.image("dirCCW", &table, sprites::kDirectionCCW, {0, 40}, {520, 520}).ref();
  // Both pictures share one place, so at most one should be active at a time; neither is until the
  // direction is to be shown.
  gs.mDirections[0]->setActive(false);
  gs.mDirections[1]->setActive(false);

  // The card template and the deck that copies it. The deck comes before the
  // table in the screen, so it starts, and makes its cards, first.
  auto& cardManager = b.node("CardManager", &root);
  // CardManager hangs under the root beside the table and is made after it, so without this move
  // it would come second and start too late.
  cardManager.toBack();
  auto& templ = buildCardTemplate(d, &cardManager);
  auto& deck = cardManager.addComponent<Deck>();
  deck.mRefCard = templ.ref();
  deck.mCardRoot = cardRoot.ref();
  gs.mCardManager = cardManager.ref();

  // Drawn over the cards from here on.
  auto& tap = b.image("DeckTap", &table, "", deckPos, {kCardWidth + 40, kCardHeight + 40}, false, Color(1, 1, 1, 0));
  auto& deckTap = tap.addComponent<engine::Button>();
  deckTap.tapSound = false;  // taking a card has its own sound
  deckTap.onClick.subscribe([&gs] { gs.onPlayerDeckTap(); });
  gs.mDeckTapCard = tap.ref();
  auto& take = b.text("TakeFromDeck", &table, "Take a card", {-150, 200}, {320, 50}, 32, Color::rgb8(255, 236, 140));
  take.setActive(false);
  gs.mTakeFromDeck = take.ref();

  auto& zepoBtn = b.button("ZepoButton", &table, "", {480, -240}, {220, 110}, [&gs] { gs.onPlayerHitZepo(); },
                           sprites::kZepoButton);
  zepoBtn.setActive(false);
  gs.mPlayerZepoBtn = zepoBtn.ref();

  auto& banner = b.image("Notification", &table, sprites::kBanner, {0, 250}, {900, 90});
  // The text has its own reference beside the banner's, so the message can change without
  // rebuilding the banner.
  gs.mNotificationText = b.text("text", &banner, "Looking for players...", {0, 0}, {860, 80}, 34).ref();
  gs.mNotification = banner.ref();
  banner.setActive(false);
  // Our own link is down: the matchmaking's banner, with the wait's spinner.
  auto& reconnecting = b.image("Reconnecting", &table, sprites::kBanner, {0, 250}, {900, 90});
  // This wording is fixed, so no reference to the text is kept. The banner has the notification's
  // place and size and is made later, so it covers that one if both are active.
  b.text("text", &reconnecting, "Reconnecting...", {0, 0}, {860, 80}, 34);
  b.spinner("spinner", &reconnecting, {-380, 0}, {64, 64});
  reconnecting.setActive(false);
  gs.mReconnecting = reconnecting.ref();

  buildChat(b, table, gs);
  b.button("MenuButton", &table, "", {-880, 470}, {90, 90}, [&gs] { gs.showMenuDlg(); }, sprites::kMenuIcon);

  // Both clips are centred midway between the draw pile at x = -150 and the discard pile at x =
  // 150, and clip() leaves them inactive.
  gs.mWildCardAnim = b.clip("WildCardAnim", &table, sprites::kWildClipPrefix, {0, 40}, {700, 700}).ref();
  gs.mColorChangeAnim = b.clip("ColorChangeAnim", &table, sprites::kColorClipPrefix, {0, 40}, {700, 700}).ref();

  auto& blef = b.image("BlefInfo", &table, sprites::kBanner, {300, -120}, {700, 100});
  b.text("text", &blef, "Two cards left? Tap ZEPO before you play!", {0, 0}, {680, 90}, 28);
  blef.setLocalScale({0, 0, 0});
  gs.mBlefInfo = blef.ref();
  // Same place and size as the hint above, and likewise hidden by zero scale, so the two would
  // overlap if shown together.
  auto& caught = b.image("TimeOutCatchInfo", &table, sprites::kBanner, {300, -120}, {700, 100});
  b.text("text", &caught, "Time ran out before you called ZEPO: +2 cards", {0, 0}, {680, 90}, 28);
  caught.setLocalScale({0, 0, 0});
  gs.mTimeOutCatchInfo = caught.ref();

  auto& score = b.node("ScoreBoard", &table);
  b.image("bg", &score, sprites::kPanel, {0, 0}, {700, 500});
  score.setActive(false);
  gs.mScoreBoard = score.ref();

  // Dialogs.
  auto& picker = b.dialog("ColorPicker", &table, "Choose a colour", {760, 420});
  // The centres fall at -255, -85, 85 and 255, leaving 20 between buttons 150 wide. The index goes
  // to onColorSelected as the colour, so the order of kColorButtons must follow the colour
  // numbers.
  for (int c = 0; c < 4; ++c)
    b.button(std::string("color") + std::to_string(c), picker.find("dlg"), "", {-255.0f + 170.0f * c, -30},
             {150, 150}, [&gs, c] { gs.onColorSelected(c); }, sprites::kColorButtons[c]);
  gs.mColorPickerDlg = picker.ref();
  buildHouseRuleEffects(b, table);

  // dialog() returns the outer object, which is what gets shown and hidden; the visible panel is
  // its child "dlg". Controls go under that child so that their positions count from the panel's
  // centre.
  auto& menu = b.dialog("MenuDlg", &table, "Menu", {600, 440});
  b.button("resume", menu.find("dlg"), "Resume", {0, 20}, {360, 100}, [&gs] { gs.hideMenuDlg(); },
           sprites::kGreenButton);
  b.button("quit", menu.find("dlg"), "Quit game", {0, -110}, {360, 100}, [&gs] { gs.onShowQuitDlg(); },
           sprites::kRedButton);
  gs.mMenuDlg = menu.ref();

  // Reached from the menu's Quit button; the game is left only through Yes here. Made after the
  // menu, so it lies over it.
  auto& quit = b.dialog("QuitDlg", &table, "Leave this game?", {760, 420});
  b.text("message", quit.find("dlg"), "Your game ends here and you go back to the title screen.", {0, 40},
         {680, 90}, 30);
  b.button("yes", quit.find("dlg"), "Yes", {-150, -100}, {260, 100}, [&gs] { gs.onQuitGameYes(); },
           sprites::kRedButton);
  b.button("no", quit.find("dlg"), "No", {150, -100}, {260, 100}, [&gs] { gs.onQuitGameNo(); },
           sprites::kGreenButton);
  gs.mQuitDlg = quit.ref();

  // The online dialogs: a line of text under the title, then one or two controls.
  struct Control {
    const char* label;
    std::function<void()> onClick;
    // Comes last with a default, so an entry may leave it out and be green; the ways back to the
    // title name the red one.
    const char* sprite = sprites::kGreenButton;
  };
  auto online = [&](const char* name, const char* title, const char* textName, const char* line,
                    std::vector<Control> controls) -> GameObject& {
    // Each control takes 340, plus 60 for the edges: three need 1080, while two need only 740 and
    // get the minimum of 800, which holds the line of text.
    const float width = std::max(800.0f, 340.0f * static_cast<float>(controls.size()) + 60.0f);
    auto& dlg = b.dialog(name, &table, title, {width, 400});
    auto* panel = dlg.find("dlg");
    b.text(textName, panel, line, {0, 30}, {740, 60}, 32);
    // Centres the row: two controls sit at -170 and 170, three at -340, 0 and 340, with 40 between
    // neighbours.
    const float x0 = -170.0f * static_cast<float>(controls.size() - 1);
    // The list was passed by value, so its handlers can be moved into the buttons; an entry's
    // onClick is spent after its turn.
    for (size_t i = 0; i < controls.size(); ++i)
      b.button(std::string("control") + std::to_string(i), panel, controls[i].label,
               {x0 + 340.0f * static_cast<float>(i), -100}, {300, 90}, std::move(controls[i].onClick),
               controls[i].sprite);
    return dlg;
  };
  auto toTitle = [&gs] { gs.leaveToTitle(); };
  gs.mPlayerLeftDlg = online("PlayerLeftDlg", "A player left the game", "message", "",
                             {{"Find players", [&gs] { gs.onFindNewPlayer(); }},
                              {"End game", [&gs] { gs.onForceEndGame(); }},
                              {"Title screen", toTitle, sprites::kRedButton}})
                          .ref();
  // Its title names who left: a name from outside, shown as it is.
  gs.mPlayerLeftDlg->find("dlg/title")->getComponent<Text>()->mode = engine::TextMode::Plain;
  gs.mShareRoomCodeDlg = buildShareRoomDialog(b, table, gs).ref();
  gs.mJoinRoomFailedDlg = online("JoinRoomFailedDlg", "Could not join the room", "message",
                                 "No open room has that code.",
                                 {{"Try again", [&gs] { gs.retypeRoomCode(); }},
                                  {"Title screen", toTitle, sprites::kRedButton}})
                              .ref();
  gs.mConnectionLostDlg = online("ConnectionLostDlg", "Connection lost", "message",
                                 "The online game cannot go on.",
                                 {{"Try again", [&gs] { gs.reloadTable(); }}, {"Title screen", toTitle, sprites::kRedButton}})
                              .ref();

  // Made last, so that it lies over the table and its dialogs.
  gs.mResultScreen = buildResultScreenFor(gs, table).ref();
}

// Both screens share buildTable and differ only in the flag. Nothing is built here: the functions
// registered capture nothing and make a new table under whatever root they are given.
void registerTableScreens(engine::Screens& screens) {
  registerScreen(screens, Screen::Table, [](engine::Device& d, GameObject& root) { buildTable(d, root, false); });
  registerScreen(screens, Screen::TableTwoSeats, [](engine::Device& d, GameObject& root) { buildTable(d, root, true); });
}

}  // namespace zepo
