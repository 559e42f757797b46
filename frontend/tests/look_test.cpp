// One look everywhere: every screen and dialog built in code takes the
// title's panels and buttons, not flat rectangles.
#include <functional>
#include <string>

#include "TitleFixture.h"
#include "assets/SpriteNames.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "social/LoginPrompt.h"
#include "ui/ButtonTap.h"

namespace zepo::test {
namespace {

std::string pathOf(const engine::GameObject& o) {
  std::string p = o.name();
  for (auto* q = o.parent(); q; q = q->parent()) p = q->name() + "/" + p;
  return p;
}

void forEach(engine::GameObject& o, const std::function<void(engine::GameObject&)>& fn) {
  fn(o);
  for (auto& c : o.children()) forEach(*c, fn);
}

// Buttons are pictures that sink while pressed, with bold labels; dialog
// panels are the rounded panel. Invisible hit areas (alpha 0) are not
// buttons to the eye.
void expectTheTitlesLook(engine::GameObject& root) {
  int buttons = 0, panels = 0;
  forEach(root, [&](engine::GameObject& o) {
    auto* img = o.getComponent<engine::Image>();
    if (o.getComponent<engine::Button>() && img && img->color.a > 0) {
      ++buttons;
      EXPECT_FALSE(img->sprite.empty()) << pathOf(o) << " is a flat rectangle";
      EXPECT_NE(o.getComponent<ButtonTap>(), nullptr) << pathOf(o) << " does not sink when pressed";
      for (auto& c : o.children()) {
        if (auto* t = c->getComponent<engine::Text>(); t && !t->text.empty()) {
          EXPECT_TRUE(t->bold) << pathOf(*c);
        }
      }
    }
    if (o.name() == "dlg") {
      ++panels;
      EXPECT_EQ(img ? img->sprite : std::string("<no image>"), sprites::kPanel) << pathOf(o);
    }
  });
  EXPECT_GT(buttons, 0) << pathOf(root);
  EXPECT_GT(panels + buttons, 1) << pathOf(root);
}

using Look = TitleFixture;

TEST_F(Look, TheRedirectDialogAndTheTitleShareIt) {
  returningPlayer();
  openTitle();
  expectTheTitlesLook(at("TitleScene"));
  expectTheTitlesLook(at("Redirect"));
}

TEST_F(Look, TheTableAndTheResultScreenShareIt) {
  returningPlayer();
  openTitle();
  openModes();
  tap(kTitle + "PlayType/Local");
  ASSERT_EQ(dev.screens().current(), "GameScene");
  expectTheTitlesLook(at("Table"));
  // The placing panels are the rounded place panel, not a tinted square.
  for (const char* place : {"1stPlace", "2ndPlace", "3rdPlace", "4thPlace"})
    EXPECT_EQ(sprite(std::string("Table/ResultScreen/") + place + "/bg"), sprites::kPlacePanel) << place;
}

TEST_F(Look, TheLoginPromptSharesIt) {
  DialogLoginPrompt prompt(dev);
  prompt.show("ABCD", "https://example.test/device", [] {});
  engine::GameObject* layer = nullptr;
  for (auto& r : dev.roots())
    if (r->isAlive() && r->name() == "FBLoginDialog") layer = r.get();
  ASSERT_NE(layer, nullptr);
  expectTheTitlesLook(*layer);
}

}  // namespace
}  // namespace zepo::test
