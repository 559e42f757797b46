#pragma once
#include <optional>
#include <string>

namespace zepo {

// Room codes are five characters; the last is the number of seats.
inline constexpr size_t kRoomCodeLength = 5;

// What a typed room code asks for.
struct JoinCode {
  enum class Verdict {
    Ignored,      // wrong length, or a seat count the table cannot seat
    NotANumber,   // five characters, the last not a decimal digit
    Join,         // five characters ending in 2, 3 or 4
  };
  Verdict verdict = Verdict::Ignored;
  int seats = 0;  // with Join
};

// Length is counted in characters (UTF-8 code points), not bytes.
JoinCode readJoinCode(const std::string& code);
// What to tell the player about a code that cannot be joined; empty for Join.
std::string joinCodeProblem(const std::string& code, const JoinCode& verdict);

}  // namespace zepo
