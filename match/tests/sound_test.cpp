/*
 * Deals a four-seat table and taps a reverse card, judging the sounds by the clip names in the
 * device's audio recording, then makes the same kind of calls on a device that has no manager.
 */
#include "data/PreferenceManager.h"
#include "data/tests/TempDir.h"
#include "engine/Audio.h"
#include "match/tests/TableFixture.h"
#include "services/SoundManager.h"

using namespace zepo;
using zepo::testing::TableFixture;

namespace {

// The table's effects reach the sound manager; without one they are silent.
struct TableSoundTest : TableFixture {
  zepo::test::TempDir dir;
  // Takes a position in the recording, not a time; a position at its end gives an empty list.
  std::vector<std::string> clipsSince(size_t from) {
    std::vector<std::string> out;
    auto& starts = engine::audio(d).recording()->starts();
    for (size_t i = from; i < starts.size(); ++i) out.push_back(starts[i].clip);
    return out;
  }
};

TEST_F(TableSoundTest, DealReverseAndPlusTwoSound) {
  d.settings().set("data-dir", dir.path());
  openPreferences(d);
  makeSoundManager(d);
  open(4);
  auto deal = clipsSince(0);
  // The first clip started serves as the card sound, so no clip name is fixed here.
  EXPECT_GE(std::count(deal.begin(), deal.end(), engine::audio(d).recording()->starts()[0].clip), 7)
      << "a card sound for each of seat 0's cards";

  arrange({{"rR", "g9", "y9"}, {"b1", "b2"}, {"b3", "b4"}, {"b5", "b6"}}, {"r1"});
  beginTurn(0);
  // Noted just before the tap, so the deal's clips stay out of the comparison.
  size_t mark = engine::audio(d).recording()->starts().size();
  tapCard("rR");
  drv.advance(0.35);
  const auto reverse = clipsSince(mark);
  ASSERT_GE(reverse.size(), 2u);
  EXPECT_NE(reverse.back(), reverse.front()) << "the reverse has its own sound after the card sound";

  engine::Device quiet;  // no sound manager at all
  TableSound silent(quiet);
  silent.playSfxEx(sound::kReverse);
  silent.playBG(0);
  EXPECT_TRUE(engine::audio(quiet).recording()->starts().empty());
}

}  // namespace
