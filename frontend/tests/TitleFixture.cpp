/*
 * Drives the title screen on a headless device by taps, keys and waits. The constructor wires the
 * settings, the fake SDK, the network switch and the screen tables before a test loads a screen.
 * Lookups by path go through root(), which finds the current screen's live root afresh on each
 * call, so they keep working after a screen change. tap(), back() and type() each run one frame,
 * so a check can follow directly.
 */
#include "TitleFixture.h"

#include "frontend/TitleLayout.h"
#include "match/TableLayout.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "services/SoundManager.h"
#include "net/Reachability.h"

namespace zepo::test {

TitleFixture::TitleFixture() {
  dev.settings().set("data-dir", dir.path());
  dev.context<FacebookSdkSlot>().sdk = sdk;
  // Reads `online` at each call instead of copying it, so a test can cut the network midway.
  dev.context<net::Reachability>().probe = [this](const std::string&) { return online; };
  openPreferences(dev);
  registerTableScreens(dev.screens());
  registerFrontendScreens(dev.screens());
}

void TitleFixture::returningPlayer(bool firstPlay) {
  p().isProfileSet(true);
  p().isFirstLaunch(firstPlay);
}

void TitleFixture::openTitle() {
  dev.screens().load("TitleScene");
  // Two frames: the screen is built at the end of the first and starts in the second.
  drv.step(2);
}

engine::GameObject* TitleFixture::root() const {
  const auto& roots = dev.roots();
  // Backwards, so of several live roots with the screen's name the last one wins.
  for (size_t i = roots.size(); i-- > 0;)
    if (roots[i]->isAlive() && roots[i]->name() == dev.screens().current()) return roots[i].get();
  return nullptr;
}

engine::GameObject* TitleFixture::find(const std::string& path) const {
  auto* r = root();
  return r ? r->find(path) : nullptr;
}

engine::GameObject& TitleFixture::at(const std::string& path) const {
  auto* o = find(path);
  if (!o) {
    ADD_FAILURE() << "no object at " << path << " on " << dev.screens().current();
    // ADD_FAILURE only records the failure; the throw stops the test, as there is no object to
    // return a reference to.
    throw std::runtime_error("missing " + path);
  }
  return *o;
}

bool TitleFixture::active(const std::string& path) const {
  auto* o = find(path);
  return o && o->activeInHierarchy();
}

void TitleFixture::tap(const std::string& path) {
  auto& o = at(path);
  EXPECT_TRUE(o.activeInHierarchy()) << path << " is not on screen";
  // What a person would hit there is this object or one of its children.
  const engine::Vec3 w = o.worldPosition();
  auto* hit = dev.input().pointerTargetAt(engine::worldToCanvas({w.x, w.y}));
  EXPECT_TRUE(hit && (hit == &o || hit->isChildOf(&o))) << path << " is covered by "
                                                         << (hit ? hit->name() : std::string("nothing"));
  drv.tap(o);
  drv.step();
}

void TitleFixture::back() {
  drv.pressBack();
  drv.step();
}

void TitleFixture::type(const std::string& t) {
  dev.input().typeText(t);
  drv.step();
}

std::string TitleFixture::text(const std::string& path) const {
  auto* t = at(path).getComponent<engine::Text>();
  return t ? t->text : std::string("<no text>");
}

std::string TitleFixture::sprite(const std::string& path) const {
  auto* i = at(path).getComponent<engine::Image>();
  return i ? i->sprite : std::string("<no image>");
}

float TitleFixture::scaleOf(const std::string& path) const { return at(path).localScale().x; }

void TitleFixture::openModes() {
  tap(kTitle + "Play");
  if (active("TitleScene/ProfileDlg")) {
    wait(0.5);
    tap("TitleScene/ProfileDlg/dlg/0m");
    wait(0.5);
  }
  // A failed ASSERT leaves only this method; the calling test goes on.
  ASSERT_TRUE(active(kTitle + "PlayType"));
}

size_t TitleFixture::tapSounds() {
  auto* m = SoundManager::myInstance(dev);
  if (!m || !m->mAudioSrc || m->mSFX.empty() || !m->mSFX[0]) return 0;
  size_t n = 0;
  for (auto& s : audio().starts()) n += s.source == m->mAudioSrc->id() && s.clip == m->mSFX[0]->name;
  return n;
}

}  // namespace zepo::test
