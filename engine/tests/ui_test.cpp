/*
 * Exercises the interface parts one by one: rich text, text input, toggles, buttons, dialog
 * stacks, scroll lists and clips. Some tests send taps, typing and wheel moves through the
 * device's input and then step it; others call the component directly, where the effect is
 * immediate. Most of what they check is what a listener hears, in which order, and what is left
 * alone when an action is not taken.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Device.h"
#include "engine/HeadlessDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/Clip.h"
#include "engine/ui/DialogStack.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"

using namespace engine;

TEST(RichText, ChatLineFormats) {
  const Color base = Color::white();
  // The leading line break becomes a flag on the run rather than part of its text, and the spare
  // closing tag at the end leaves neither text nor a run.
  auto own = parseRichText("\n<align=right><#85e6f2>hello</color></align></align>", base, TextAlign::Left, false);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_TRUE(own[0].newline);
  EXPECT_EQ(own[0].text, "hello");
  EXPECT_EQ(own[0].align, TextAlign::Right);
  EXPECT_EQ(own[0].color, Color::rgb8(0x85, 0xe6, 0xf2));

  auto other = parseRichText("\n<align=left><#f1ff6f><b>Kate</b>: hi <x></color></align>", base, TextAlign::Center,
                             false);
  // The end of the bold part splits the line in two; colour and alignment carry on into the second
  // run.
  ASSERT_EQ(other.size(), 2u);
  EXPECT_EQ(other[0].text, "Kate");
  EXPECT_TRUE(other[0].bold);
  EXPECT_EQ(other[1].text, ": hi <x>") << "unknown tags stay text";
  EXPECT_FALSE(other[1].bold);
  EXPECT_EQ(other[1].align, TextAlign::Left);
  EXPECT_EQ(stripRichText("<b>a</b><color=#ff0000>b</color>"), "ab");
}

TEST(TextInputs, FocusTypingLimitInCharactersAndEndEdit) {
  Device d;
  HeadlessDriver drv(d);
  auto& canvas = d.create("canvas");
  canvas.setLocalScale({kCanvasScale, kCanvasScale, 1});
  auto& o = d.create("name", &canvas);
  o.setSize({400, 60});
  o.addComponent<Image>();
  auto& in = o.addComponent<TextInput>();
  // "Zoë" uses three of the four characters, so one of the two emoji still fits: typing over the
  // limit is shortened, not refused.
  in.characterLimit = 4;
  std::vector<std::string> ended, submitted;
  in.onEndEdit.subscribe([&](const std::string& s) { ended.push_back(s); });
  in.onSubmit.subscribe([&](const std::string& s) { submitted.push_back(s); });
  // No field has the focus yet, so this text must not turn up later.
  d.input().typeText("ignored");
  drv.tap(o);
  drv.step();
  EXPECT_TRUE(in.focused());
  d.input().typeText("Zoë");
  d.input().typeText("🙂🙂");
  // Submitting raises both onSubmit and onEndEdit and gives up the focus.
  d.input().submit();
  drv.step();
  EXPECT_EQ(in.text(), "Zoë🙂") << "the limit counts characters, not bytes";
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_FALSE(in.focused());
  // The tap, the backspace and the tap elsewhere are handled in that order within one step. The
  // backspace takes the whole emoji, not one of its bytes.
  drv.tap(o);
  d.input().backspace();
  drv.tapAt({900, 500});  // a tap elsewhere ends the edit
  drv.step();
  EXPECT_EQ(in.text(), "Zoë");
  EXPECT_EQ(ended.size(), 2u);
  EXPECT_EQ(submitted, std::vector<std::string>{"Zoë🙂"}) << "Enter submits; a tap elsewhere only ends the edit";
  EXPECT_EQ(utf8Length("日本語"), 3u);
}

TEST(Toggles, GroupExcludesAndButtonsHonourInteractable) {
  Device d;
  HeadlessDriver drv(d);
  auto& panel = d.create("panel");
  std::vector<Toggle*> ts;
  for (int i = 0; i < 3; ++i) {
    auto& t = d.create("t" + std::to_string(i), &panel);
    auto& tg = t.addComponent<Toggle>();
    // Sharing a group number makes the three exclude one another.
    tg.group = 0;
    ts.push_back(&tg);
  }
  ts[0]->setIsOn(true);
  int changes = 0;
  ts[0]->onValueChanged.subscribe([&](bool) { ++changes; });
  // The group switches the first toggle off, and that counts as a change its listeners hear about,
  // once.
  ts[2]->setIsOn(true);
  EXPECT_FALSE(ts[0]->isOn());
  EXPECT_EQ(changes, 1);
  ts[2]->onPointerClick();
  EXPECT_TRUE(ts[2]->isOn()) << "tapping the chosen one keeps it chosen";

  auto& b = d.create("b").addComponent<Button>();
  int clicks = 0;
  b.onClick.subscribe([&] { ++clicks; });
  b.interactable = false;
  b.click();
  b.interactable = true;
  b.click();
  EXPECT_EQ(clicks, 1);
}

TEST(Buttons, EveryTakenTapIsAnnouncedBeforeTheHandlers) {
  Device d;
  HeadlessDriver drv(d);
  std::vector<std::string> order;
  // This event belongs to the device, not to one button; toggles raise it as well, as the end of
  // the test shows.
  buttonTapped(d).subscribe([&] { order.push_back("tap"); });
  auto& b = d.create("b").addComponent<Button>();
  b.onClick.subscribe([&] { order.push_back("click"); });
  b.click();
  EXPECT_EQ(order, (std::vector<std::string>{"tap", "click"}));

  order.clear();
  b.interactable = false;
  b.click();
  EXPECT_TRUE(order.empty()) << "a tap that is not taken is silent";
  b.interactable = true;
  // Turns off the announcement alone; the button's own handlers still run.
  b.tapSound = false;
  b.click();
  EXPECT_EQ(order, (std::vector<std::string>{"click"}));

  order.clear();
  auto& t = d.create("t").addComponent<Toggle>();
  t.onPointerClick();
  EXPECT_EQ(order, (std::vector<std::string>{"tap"}));
  EXPECT_TRUE(t.isOn());
}

TEST(DialogStacks, TheLastShownIsOnTopAndShrinkingOnesStillCount) {
  Device d;
  auto& s = DialogStack::of(d);
  auto& a = d.create("a");
  auto& b = d.create("b");
  std::vector<std::string> closed;
  s.opened(a, [&] { closed.push_back("a"); });
  s.opened(b, [&] { closed.push_back("b"); });
  // Showing `a` again moves it to the top and puts the new callback in place of the old one, so
  // plain "a" is never recorded.
  s.opened(a, [&] { closed.push_back("a again"); });  // shown again: on top
  EXPECT_EQ(s.top(), &a);
  // Closing runs the callback, which here leaves the object active. So `a` is no longer the top,
  // yet counts as on screen until it is switched off.
  EXPECT_TRUE(s.closeTop());
  EXPECT_EQ(closed, (std::vector<std::string>{"a again"}));
  EXPECT_EQ(s.top(), &b);
  EXPECT_TRUE(s.anyOnScreen());

  // An inactive dialog cannot be the top, and `a` is already closing, so nothing is left to close.
  b.setActive(false);  // switched off some other way
  EXPECT_EQ(s.top(), nullptr);
  EXPECT_FALSE(s.closeTop());
  EXPECT_TRUE(s.anyOnScreen()) << "a is still shrinking";
  a.setActive(false);
  EXPECT_FALSE(s.anyOnScreen());

  auto& c = d.create("c");
  s.opened(c, {});
  // A dialog may also end without being closed; after the step the stack must no longer count it.
  d.discard(c);
  d.step(0.01);
  EXPECT_FALSE(s.anyOnScreen());
}

TEST(ScrollLists, CoastAndStop) {
  Device d;
  HeadlessDriver drv(d);
  auto& s = d.create("scroll").addComponent<ScrollList>();
  s.normalizedPosition = {0, 0};
  s.velocity = {0.5f, 0};
  // At a constant 0.5 per second this would reach 0.25; the list slows down on the way, so the
  // check asks just for more than 0.1.
  drv.advance(0.5);
  const float mid = s.normalizedPosition.x;
  EXPECT_GT(mid, 0.1f);
  EXPECT_LT(s.velocity.x, 0.5f);
  // Long enough to come to rest. The speed must be exactly zero, not merely small.
  drv.advance(30);
  EXPECT_LE(s.normalizedPosition.x, 1.0f);
  EXPECT_EQ(s.velocity.x, 0.0f);
}

TEST(ScrollLists, TheWheelOverAListMovesItAsADragWouldWithoutCoasting) {
  Device d;
  HeadlessDriver drv(d);
  auto& canvas = d.create("canvas");
  canvas.setLocalScale({kCanvasScale, kCanvasScale, 1});
  auto& o = d.create("log", &canvas);
  o.setSize({400, 400});
  o.addComponent<Image>("", Color::white(), true);
  auto& s = o.addComponent<ScrollList>();
  s.horizontal = false;
  s.scrollRange = {0, 600};
  s.normalizedPosition = {0, 0};  // at the end
  // Position 0 is the end and 1 the start. 60 units of a 600 unit range move it by 60 / 600 = 0.1.
  d.input().scroll({0, 0}, {0, -60});  // content down: what lies above shows
  drv.step();
  EXPECT_NEAR(s.normalizedPosition.y, 0.1f, 1e-5);
  EXPECT_EQ(s.velocity.y, 0.0f);
  // This asks for ten times the whole range, so the position is held at 1.
  d.input().scroll({0, 0}, {0, -6000});
  drv.step();
  EXPECT_EQ(s.normalizedPosition.y, 1.0f) << "held at the start";
  // Over the list, this would have brought the position down to 0.9.
  d.input().scroll({900, 500}, {0, 60});  // not over the list
  drv.step();
  EXPECT_EQ(s.normalizedPosition.y, 1.0f);
}

TEST(Clips, PlayFromStartWithTint) {
  Device d;
  HeadlessDriver drv(d);
  auto& o = d.create("anim");
  auto& img = o.addComponent<Image>();
  auto& c = o.addComponent<Clip>();
  c.frames = {"f0", "f1", "f2"};
  // A frame lasts 0.1 s, so 0.15 s falls in the second one. After 0.3 s the clip has ended and
  // keeps showing its last frame.
  c.fps = 10;
  c.tint = Color(1, 0, 0, 1);
  drv.step();
  // The first frame and the tint are set inside play(), before any step.
  c.play();
  EXPECT_EQ(img.sprite, "f0");
  EXPECT_EQ(img.color, Color(1, 0, 0, 1));
  drv.advance(0.15);
  EXPECT_EQ(img.sprite, "f1");
  drv.advance(1);
  EXPECT_EQ(img.sprite, "f2");
  EXPECT_FALSE(c.playing());
  c.play();
  EXPECT_EQ(img.sprite, "f0");
}
