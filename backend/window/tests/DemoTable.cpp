/*
 * Builds a fixed card-table scene from constant tables, giving a renderer something varied to draw
 * without any game rules behind it. The path runs from registerDemo, which hands the device's
 * screens a builder, to buildTable, which lays out the table, hands and profiles under the given
 * root. makeCard stacks the parts of a card under one object, and both it and buildTable go
 * through node to create, place and size what they show. No state is kept here: what is built
 * belongs to the device and the object tree.
 */
#include "backend/window/tests/DemoTable.h"

#include <string>

#include "engine/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace zepo::window::demo {

using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::Vec2;
using engine::Vec3;

namespace {

// A card's color, 0 to 3, indexes both this table and kShapes, so the two must keep the same
// order: red, green, blue, yellow.
const Color kColors[4] = {Color::rgb8(244, 58, 58), Color::rgb8(21, 169, 21), Color::rgb8(59, 85, 244),
                          Color::rgb8(255, 198, 0)};
const char* kShapes[4] = {"cards/shape_red", "cards/shape_green", "cards/shape_blue", "cards/shape_yellow"};

// An image is added only for a named sprite or a colour other than opaque white. Otherwise the
// object is a bare container, as Pile and Hand0 are, and taps has no effect, since it is passed
// only to the image.
GameObject& node(engine::Device& d, GameObject& parent, const std::string& name, Vec3 pos, Vec2 size,
                 const std::string& sprite = "", Color c = Color::white(), bool taps = false) {
  auto& o = d.create(name, &parent);
  o.setLocalPosition(pos);
  o.setSize(size);
  if (!sprite.empty() || c.a < 1 || c != Color::white()) o.addComponent<Image>(sprite, c, taps);
  return o;
}

// For coloured cards only: whatever is above 11 becomes plus2, so makeCard picks the sprites of
// black cards itself.
std::string rankSprite(int rank) {
  if (rank <= 9) return "cards/rank_" + std::to_string(rank);
  return rank == 10 ? "cards/skip" : rank == 11 ? "cards/reverse" : "cards/plus2";
}

class Counter : public engine::Component, public engine::PointerTarget {
 public:
  int taps = 0;
  void onPointerClick() override { ++taps; }
};

}  // namespace

// A color above 3 means black and never reaches the colour tables; a negative one must not be
// passed, as it would index before their start. Among black cards rank 13 is the plus4 and any
// other rank a wild, so {4, 14} shows cards/wild.
GameObject& makeCard(engine::Device& d, GameObject& parent, int color, int rank, bool faceUp) {
  auto& card = d.create("Card", &parent);
  card.setSize({120, 176});
  const bool black = color > 3;
  const Color tint = black ? Color(0, 0, 0, 1) : kColors[color];
  node(d, card, "color", {}, {120, 176}, "cards/face", tint, true);
  std::string centre = black ? (rank == 13 ? "cards/plus4" : "cards/wild") : rankSprite(rank);
  // Rank 12 alone among coloured cards has a separate corner sprite: cards/plus2 in the centre,
  // cards/plus2_corner at the corners. A 7 uses cards/rank_7 for all three.
  std::string corner = black ? (rank == 13 ? "cards/plus4_corner" : "cards/wild")
                             : rank == 12 ? "cards/plus2_corner" : rankSprite(rank);
  if (!black) node(d, card, "shape", {}, {96, 96}, kShapes[color]);
  node(d, card, "imageC", {}, {72, 72}, centre, black ? Color::white() : tint);
  node(d, card, "imageLT", {-40, 64}, {30, 30}, corner);
  auto& rb = node(d, card, "imageRB", {40, -64}, {30, 30}, corner);
  rb.setLocalRotation({0, 0, 180});
  auto& back = node(d, card, "cardBack", {}, {120, 176}, "cards/back");
  // The face parts stay active either way; a face-down card relies on the back, of the same size,
  // covering them.
  back.setActive(!faceUp);
  card.addComponent<Counter>();
  return card;
}

void buildTable(engine::Device& d, GameObject& root) {
  node(d, root, "BG", {}, {1920, 1080}, "BG1");
  node(d, root, "ColorLayer", {}, {1920, 1080}, "table/tint", Color::rgb8(59, 85, 244, 255));
  auto& dir = node(d, root, "Direction", {0, 30}, {520, 520}, "ui/direction_cw", Color(1, 1, 1, 0.35f));
  dir.setLocalRotation({0, 0, -30});

  auto& deck = node(d, root, "Deck", {-170, 30}, {134, 190}, "cards/deck", Color::white(), true);
  deck.addComponent<engine::Button>();
  auto& pile = node(d, root, "Pile", {90, 30}, {120, 176});
  // Each row is color, rank and turn in degrees. The cards share the pile's centre and differ only
  // in rotation, so the corners of lower ones stick out.
  const int pileCards[3][3] = {{1, 4, 90}, {2, 11, 10}, {0, 7, 80}};
  for (auto& pc : pileCards) {
    auto& c = makeCard(d, pile, pc[0], pc[1], true);
    c.setLocalRotation({0, 0, static_cast<float>(pc[2])});
  }

  // Seat 0: seven cards fanned along the bottom.
  auto& hand0 = node(d, root, "Hand0", {-213, -390}, {120, 176});
  const int hand[7][2] = {{0, 3}, {0, 12}, {1, 6}, {2, 9}, {2, 10}, {3, 0}, {4, 14}};
  // Cards 70.85 apart and 120 wide overlap by about 49. The last one sits at 6 * 70.85 = 425.1, so
  // from the anchor at -213 the row ends at 212.1, centred on the screen.
  for (int i = 0; i < 7; ++i) {
    auto& c = makeCard(d, hand0, hand[i][0], hand[i][1], true);
    c.setLocalPosition({70.85f * static_cast<float>(i), 0});
    if (i == 4) {  // a card that cannot be played: dimmed
      auto& st = node(d, c, "cardState", {}, {120, 176}, "cards/state", Color(0, 0, 0, 0.45f));
      st.toFront();
    }
  }
  // The other seats: backs, turned at the sides.
  const Vec3 anchors[3] = {{-800, 130}, {-90, 380}, {800, -60}};
  // Index 1 is the hand at the top, which runs to the right; 0 and 2 are the sides, which run
  // downwards with their cards turned. The top row goes from -90 to -90 + 6 * 30.35 = 92.1, again
  // about centred.
  for (int s = 0; s < 3; ++s) {
    auto& h = node(d, root, "Hand" + std::to_string(s + 1), anchors[s], {120, 176});
    const bool side = s != 1;
    for (int i = 0; i < 7; ++i) {
      auto& c = makeCard(d, h, i % 4, i, false);
      c.setLocalScale({0.7f, 0.7f, 1});
      if (side) {
        c.setLocalRotation({0, 0, 90});
        c.setLocalPosition({0, -30.35f * static_cast<float>(i)});
      } else {
        c.setLocalPosition({30.35f * static_cast<float>(i), 0});
      }
    }
  }

  // Profiles: avatar, frame, name; seat 0 has the glow and the timer ring.
  const Vec3 seats[4] = {{-520, -400}, {-800, 330}, {-330, 400}, {800, 140}};
  const char* names[4] = {"You", "Kate", "Shirley", "William"};
  for (int s = 0; s < 4; ++s) {
    auto& p = node(d, root, "Profile" + std::to_string(s), seats[s], {150, 150});
    if (s == 0) node(d, p, "Glow", {}, {250, 250}, "ui/seat_glow", Color::rgb8(255, 230, 120, 220));
    node(d, p, "Image", {}, {130, 130}, "avatars/" + std::to_string(s * 3 + 1));
    node(d, p, "Frame", {}, {150, 150}, "ui/avatar_frame");
    if (s == 0) {
      node(d, p, "Track", {}, {176, 176}, "ui/timer_track");
      auto& t = node(d, p, "Timer", {}, {176, 176}, "ui/timer_ring", Color::rgb8(120, 255, 140));
      // The Timer node must keep its sprite name or a tint: that is what makes node add the Image
      // fetched here.
      auto* img = t.getComponent<Image>();
      img->fillMethod = engine::FillMethod::Radial;
      img->fillAmount = 0.6f;
    }
    auto& plate = node(d, p, "NamePlate", {0, -100}, {200, 46}, "ui/name_plate");
    plate.addComponent<Text>(names[s], 28);
  }
  auto& skip = node(d, root, "SkipBadge", {-700, 330}, {110, 110}, "badges/skip");
  skip.setLocalRotation({0, 0, 12});
  node(d, root, "PlusBadge", {-220, 420}, {120, 120}, "badges/plus2");

  auto& zepo = node(d, root, "ZepoButton", {620, -380}, {220, 110}, "ui/zepo_button", Color::white(), true);
  zepo.addComponent<engine::Button>();
  auto& menu = node(d, root, "Menu", {880, 470}, {90, 90}, "ui/menu", Color::white(), true);
  menu.addComponent<engine::Button>();

  auto& banner = node(d, root, "Banner", {0, 200}, {760, 84}, "ui/banner");
  banner.addComponent<Text>("Your turn: play a <#ffc600><b>yellow</b></color> card or a <b>0</b>", 34);
  auto& chat = node(d, root, "Chat", {560, 300}, {520, 120});
  chat.addComponent<Text>(
      "<align=left><#f1ff6f><b>Kate</b>: good luck!</color></align>\n<align=right><#85e6f2>thanks</color></align>",
      28);
}

void registerDemo(engine::Device& d) {
  d.screens().registerScreen("DemoTable", [](engine::Device& dev, GameObject& root) { buildTable(dev, root); });
}

}  // namespace zepo::window::demo
