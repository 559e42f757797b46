/*
 * Turns table events into lines of JSON. Each handler builds the fields of its event as text and
 * passes them to write, which adds the time, game number and, when set, the recording member, then
 * prints one line. Turn counting and the game-over flag work without an output file, because only
 * write depends on it. beginGame sets the game number and the zero of the clock, so it belongs
 * before a game's first event.
 */
#include "match/GameRecord.h"

#include <cmath>
#include <cstdint>


namespace zepo {

namespace {
// {3,0,2} becomes [3,0,2], and an empty list becomes [].
std::string ints(const std::vector<int>& v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s + "]";
}
std::string seat(int s) { return "\"seat\":" + std::to_string(s); }
}  // namespace

std::string GameRecord::card(const Card& c) {
  return "[" + std::to_string(c.COLOR) + "," + std::to_string(c.RANK) + "," +
         std::to_string(static_cast<int>(c.ACTION)) + "," + std::to_string(c.SCORE) + "]";
}

// The fields are spliced in as finished JSON members without outer braces or a leading comma; an
// empty string adds no comma.
void GameRecord::write(const std::string& ev, const std::string& fields) {
  if (!mOut) return;
  // Rounded to whole milliseconds first, then split, so the two parts cannot disagree: 5.0704 s
  // gives 5070, printed as 5.070 with the fraction padded to three digits.
  const long long ms = std::llround((mDevice.time() - mStart) * 1000.0);
  const std::string member = mMember < 0 ? "" : ",\"recorder\":" + std::to_string(mMember);
  std::fprintf(mOut, "{\"t\":%lld.%03lld,\"game\":%d%s,\"ev\":\"%s\"%s%s}\n", ms / 1000, ms % 1000, mGame,
               member.c_str(), ev.c_str(), fields.empty() ? "" : ",", fields.c_str());
}

void GameRecord::onTable(const PlayerList& players) {
  std::string seats = "[";
  for (size_t i = 0; i < players.size(); ++i) {
    const Player& p = *players[i];
    // Seat 0 is tested first, so the local player is "human" even in an online game.
    const char* kind = p.mSeatID == 0 ? "human" : p.isRealNWPlayer() ? "network" : "computer";
    seats += (i ? "," : "") + std::string("{\"seat\":") + std::to_string(p.mSeatID) +
             ",\"member\":" + std::to_string(p.mID) + ",\"kind\":\"" + kind + "\"}";
  }
  write("table", "\"players\":" + std::to_string(players.size()) + ",\"seats\":" + seats + "]" +
                     (mRules.empty() ? "" : ",\"rules\":\"" + mRules + "\""));
}

void GameRecord::onOrder(const std::vector<int>& indices) { write("order", "\"indices\":" + ints(indices)); }
void GameRecord::onDeal(int s, const Card& c) { write("deal", seat(s) + ",\"card\":" + card(c)); }
void GameRecord::onOpen(const Card& c) { write("open", "\"card\":" + card(c)); }

void GameRecord::onTurn(int s, const Player& p) {
  // Counted before writing, so turns() advances with a null file as well.
  ++mTurns;
  // Every change to a hand ends with sortCards, so it is in hand order here.
  std::string hand = "[";
  for (size_t i = 0; i < p.mCards.size(); ++i) hand += (i ? "," : "") + card(*p.mCards[i]);
  write("turn", seat(s) + ",\"member\":" + std::to_string(p.mID) + ",\"hand\":" + hand + "]");
}

void GameRecord::onPlay(int s, const Card& c) { write("play", seat(s) + ",\"card\":" + card(c)); }
void GameRecord::onLand(int s, const Card& c) { write("land", seat(s) + ",\"card\":" + card(c)); }
void GameRecord::onColor(int color) { write("color", "\"color\":" + std::to_string(color)); }
void GameRecord::onDraw(int s, const Card& c) { write("draw", seat(s) + ",\"card\":" + card(c)); }
void GameRecord::onRefill(int moved) { write("refill", "\"moved\":" + std::to_string(moved)); }
void GameRecord::onDirection(int dir) { write("direction", "\"dir\":" + std::to_string(dir)); }
void GameRecord::onTimeout(int s) { write("timeout", seat(s)); }
void GameRecord::onZepoOffer(int s) { write("zepo_offer", seat(s)); }
void GameRecord::onZepoCall(int s) { write("zepo_call", seat(s)); }
void GameRecord::onZepoWithdraw(int s) { write("zepo_withdraw", seat(s)); }
void GameRecord::onCatch(int s) { write("catch", seat(s)); }

void GameRecord::onDigest(const std::string& digest) {
  // FNV-1a of the digest line: equal on every member between moves.
  uint64_t h = 14695981039346656037ull;
  // The bytes are unsigned so that values above 127 are not sign-extended into the hash. The
  // product wraps modulo 2^64, which unsigned arithmetic defines.
  for (unsigned char ch : digest) h = (h ^ ch) * 1099511628211ull;
  // Sixteen hex digits and the terminator. Written as a string, since many JSON readers hold
  // numbers as doubles and lose digits above 2^53.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  write("digest", std::string("\"digest\":\"") + hex + "\"");
}

// The order lists member numbers by rank, while the cards are counts by seat, so the two lists do
// not pair up by position. The flag stays set until clearGameOver.
void GameRecord::onGameOver(const std::vector<int>& order, const std::vector<int>& cards) {
  mGameOver = true;
  write("gameover", "\"order\":" + ints(order) + ",\"cards\":" + ints(cards));
}

}  // namespace zepo
