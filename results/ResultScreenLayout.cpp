/*
 * Builds the result screen's object tree in code and hands its parts to the ResultScreen
 * component. Small helpers make nodes, pictures and labels, and placingPanel combines them into
 * one placing's panel. Panels start beyond the canvas edges, and empty target nodes mark where the
 * presentation moves them. Creation order matters, since earlier siblings are drawn behind later
 * ones. The root stays inactive throughout; showResult activates it later, and by then the
 * references must be set.
 */
#include "results/ResultScreenLayout.h"

#include <string>

#include "engine/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/Look.h"

namespace zepo {

namespace {

using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::Vec2;
using engine::Vec3;

const Color kDim{0, 0, 0, 0.6f};
const Color kGlowTint{1, 0.86f, 0.3f, 0.9f};

constexpr Vec2 kPanelSize{560, 190};
constexpr Vec2 kPictureSize{150, 150};
// Clear of the piles on the table (the draw pile at -150, the discard pile
// at 150, each a card's turn wide), which stay in view under the result.
constexpr float kLeftX = -560, kRightX = 550;
// The canvas reaches 960 to each side. A panel centred at 1400 has its near edge at 1400 - 280 =
// 1120, and its wider glow at 1400 - 350 = 1050, so both start out of view.
constexpr float kOffLeft = -1400, kOffRight = 1400;
// Rows of the right-hand column for the 2nd, 3rd and 4th places.
constexpr float kRowY[3] = {260, 40, -180};

GameObject& node(GameObject& parent, const std::string& name, Vec3 pos, Vec2 size = {100, 100}) {
  GameObject& o = parent.device().create(name, &parent);
  o.setLocalPosition(pos);
  o.setSize(size);
  return o;
}

// A picture that does not take taps.
Image& picture(GameObject& parent, const std::string& name, Vec3 pos, Vec2 size, Color tint = Color::white(),
               const std::string& sprite = {}) {
  GameObject& o = node(parent, name, pos, size);
  auto& img = o.addComponent<Image>(sprite, tint, false);
  // Callers that want the sprite stretched to the full size turn this off again.
  img.preserveAspect = true;
  return img;
}

// Bold, as every heading and label of the title.
Text& label(GameObject& parent, const std::string& name, Vec3 pos, Vec2 size, const std::string& text,
            float fontSize, engine::TextAlign align = engine::TextAlign::Center) {
  GameObject& o = node(parent, name, pos, size);
  auto& t = o.addComponent<Text>(text, fontSize, Color::white(), align);
  t.bold = true;
  return t;
}

// Pointers into the object tree, kept only until the component's references are set. glow is null
// for a panel built without one.
struct Panel {
  GameObject* root;
  Image* avatar;
  Image* fb;
  Text* name;
  GameObject* glow;
};

Panel placingPanel(GameObject& parent, const std::string& name, Vec3 start, const std::string& place, bool withGlow) {
  Panel p{};
  GameObject& root = node(parent, name, start, kPanelSize);
  p.root = &root;
  if (withGlow) {
    // First child: drawn behind the panel.
    Image& g = picture(root, "Glow", {}, {kPanelSize.x + 140, kPanelSize.y + 140}, kGlowTint, sprites::kSeatGlow);
    // Stretched to 700 by 330, so that it stands out 70 beyond the panel on each side.
    g.preserveAspect = false;
    g.gameObject().setActive(false);
    p.glow = &g.gameObject();
  }
  picture(root, "bg", {}, kPanelSize, Color::white(), sprites::kPlacePanel).preserveAspect = false;
  // Both pictures take the same place and only the plain one starts visible; showPicture later
  // switches between them.
  p.avatar = &picture(root, "Image", {-190, 0}, kPictureSize);
  p.fb = &picture(root, "fb", {-190, 0}, kPictureSize);
  p.fb->gameObject().setActive(false);
  // Created after both pictures so that it is drawn over whichever is shown, 8 wider on each side.
  picture(root, "frame", {-190, 0}, {kPictureSize.x + 16, kPictureSize.y + 16}, Color::white(), sprites::kAvatarFrame);
  // The text box runs from 70 - 160 = -90 to 230, just right of the frame, which ends at -190 + 83
  // = -107.
  p.name = &label(root, "Name", {70, 30}, {320, 60}, "", 40, engine::TextAlign::Left);
  p.name->mode = engine::TextMode::Plain;  // a player's name
  // showOtherPlayers finds the label by the path "Image (2)/score" to turn "4th Place" into "3rd
  // Place" in a three-player game. Renaming either node would leave the old text there.
  Image& badge = picture(root, "Image (2)", {70, -45}, {230, 64}, Color::white(), sprites::kYellowButton);
  badge.preserveAspect = false;
  label(badge.gameObject(), "score", {0, 2}, {230, 64}, place, 30);
  return p;
}

}  // namespace

ResultScreen& buildResultScreen(GameObject& parent) {
  engine::Device& d = parent.device();
  GameObject& root = d.create("ResultScreen", &parent);
  // Hidden from the start, so the component wakes (and records the panels'
  // starting points) only when the whole tree is in place.
  root.setActive(false);
  root.setSize({engine::kCanvasWidth, engine::kCanvasHeight});

  // Created first, so it lies behind all the rest of the screen.
  GameObject& bg = node(root, "bg", {}, {engine::kCanvasWidth, engine::kCanvasHeight});
  bg.addComponent<Image>(std::string{}, kDim, true);  // takes the taps meant for the table

  // A sibling made before Winner, hence drawn behind it. It stays hidden until onWinnerShown, when
  // the winner has reached full size.
  Image& glow = picture(root, "Glow", {kLeftX, 40}, {720, 720}, kGlowTint, sprites::kSeatGlow);
  glow.gameObject().setActive(false);

  GameObject& winner = node(root, "Winner", {kLeftX, 40}, {420, 520});
  // showAnimations scales this up to 1; starting at zero keeps the winner unseen when the local
  // player lost.
  winner.setLocalScale({0, 0, 0});
  Image& winnerImage = picture(winner, "Image", {0, -40}, {320, 320});
  Image& winnerFb = picture(winner, "fb", {0, -40}, {320, 320});
  winnerFb.gameObject().setActive(false);
  Image& border = picture(winner, "Border", {0, -40}, {350, 350}, Color::white(), sprites::kAvatarFrame);
  // showResult turns the border on for a win, whichever kind of picture the winner has.
  border.gameObject().setActive(false);
  picture(winner, "Crown", {0, 150}, {170, 128}, Color::white(), sprites::kCrown);
  picture(winner, "Ribbon", {0, -250}, {520, 104}, Color::white(), sprites::kRibbon);
  label(winner, "Title", {0, -244}, {420, 80}, "You Won!", 56);

  // These nodes carry no graphics; movePanel only reads their world positions. The rows are 220
  // apart and a panel is 190 high, which leaves a gap of 30.
  GameObject& targets = node(root, "Targets", {});
  GameObject* target[4] = {&node(targets, "target0", {kLeftX, 40}, kPanelSize),
                           &node(targets, "target1", {kRightX, kRowY[0]}, kPanelSize),
                           &node(targets, "target2", {kRightX, kRowY[1]}, kPanelSize),
                           &node(targets, "target3", {kRightX, kRowY[2]}, kPanelSize)};

  // Each panel starts at the height of its own target, so it slides in horizontally. This one
  // comes from the left to the place where the winner would stand.
  Panel first = placingPanel(root, "1stPlace", {kOffLeft, 40}, "1st Place", false);
  first.root->setActive(false);  // shown only when the local player lost
  Panel second = placingPanel(root, "2ndPlace", {kOffRight, kRowY[0]}, "2nd Place", true);
  Panel third = placingPanel(root, "3rdPlace", {kOffRight, kRowY[1]}, "3rd Place", true);
  Panel fourth = placingPanel(root, "4thPlace", {kOffRight, kRowY[2]}, "4th Place", true);

  Text& lost = label(root, "YouLost", {0, 430}, {900, 110}, "You Lost", 80);
  lost.gameObject().setActive(false);

  LookBuilder look{d};
  GameObject& cont =
      look.button("Continue", &root, "Continue", {0, -430}, {420, 120}, {}, sprites::kGreenButton, "Label");
  // Shown by showResult and hidden again by hideResult.
  cont.setActive(false);

  // The references below have to be set before the root is activated. awake would record zero for
  // a panel it cannot reach, and hideResult would later put that panel at the centre.
  ResultScreen& rs = root.addComponent<ResultScreen>();
  // Array order is placing order: index i gives slot i and target i, as fillSlot and movePanel
  // expect.
  const Panel all[4] = {first, second, third, fourth};
  for (size_t i = 0; i < 4; ++i) {
    rs.mProfileImages[i] = all[i].avatar->gameObject().getRef<Image>();
    rs.mFBProfileImages[i] = all[i].fb->gameObject().getRef<Image>();
    rs.mProfileNames[i] = all[i].name->gameObject().getRef<Text>();
    rs.mOtherPlayerTargets[i] = target[i]->ref();
  }
  rs.mWinnerImage = winnerImage.gameObject().getRef<Image>();
  rs.mWinnerFBImage = winnerFb.gameObject().getRef<Image>();
  rs.mWinnerFBImageBorder = border.gameObject().ref();
  rs.mBg = bg.ref();
  rs.mGlow = glow.gameObject().ref();
  rs.mWinner = winner.ref();
  rs.m1stPlace = first.root->ref();
  rs.m2ndPlace = second.root->ref();
  rs.m3rddPlace = third.root->ref();
  rs.m4thPlace = fourth.root->ref();
  rs.mYouLostText = lost.gameObject().ref();
  // Index 0 is the second place, matching the placing - 1 in showMyGlow. The first panel was built
  // without a glow, so its pointer is null and must not be dereferenced here.
  rs.mGlows = {second.glow->ref(), third.glow->ref(), fourth.glow->ref()};
  rs.mContinueBtn = cont.ref();
  return rs;
}

}  // namespace zepo
