/*
 * Judges a room code by its length and last byte alone, and words the reason when it cannot be
 * joined.
 */
#include "frontend/JoinCode.h"

#include "engine/ui/TextInput.h"

namespace zepo {

JoinCode readJoinCode(const std::string& code) {
  JoinCode r;
  if (code.empty() || engine::utf8Length(code) != kRoomCodeLength) return r;
  // The length counts code points but this reads one byte. The last byte of a multi-byte character
  // is never an ASCII digit, so such a code ends as NotANumber.
  const char last = code.back();
  if (last < '0' || last > '9') {
    r.verdict = JoinCode::Verdict::NotANumber;
    return r;
  }
  const int n = last - '0';
  // The table seats two to four; any other count is no room anyone made.
  if (n < 2 || n > 4) return r;
  r.verdict = JoinCode::Verdict::Join;
  r.seats = n;
  return r;
}

std::string joinCodeProblem(const std::string& code, const JoinCode& verdict) {
  if (verdict.verdict == JoinCode::Verdict::Join) return "";
  const size_t n = engine::utf8Length(code);
  if (n == 0) return "Type the room code your friend shared.";
  if (n != kRoomCodeLength)
    return "A room code has 5 characters, not " + std::to_string(n) + ".";
  // Reached by "ABCDE" (NotANumber) and "ABCD7" (Ignored) alike.
  return "A room code ends in 2, 3 or 4, the number of players.";
}

}  // namespace zepo
