// The refereed room's frames, byte for byte as docs/match-messages.md shows them.
#include <gtest/gtest.h>

#include "online/net/Wire.h"
#include "online/room/Referee.h"
#include "online/room/Rooms.h"

namespace zepo::net::wire {
namespace {

std::string hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    if (!s.empty()) s += ' ';
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

TEST(RefereedWire, TheDocumentedExamplesAreWhatGoesOnTheWire) {
  // Member lays card 15 (green 2) in turn 1.
  const room::Request lay = room::SendMessage{room::kIntent, {1, 15, 1}, room::Target::Master, 0};
  EXPECT_EQ(hex(encodeRequest(lay)), "95 07 a9 72 65 66 49 6e 74 65 6e 74 93 01 0f 01 02 00");
  // The server: member 1 laid it; member 2's turn 2 runs out in 15.8 s.
  const room::MessagePayload out{room::kEvents,
                                 {3, 2, std::vector<int32_t>{3, 1, 15, 0, 5, 0, 2, 2, -1, 2, 5, 15800}, std::vector<int32_t>{}}};
  EXPECT_EQ(hex(encodeMessage(0, out)),
            "94 49 00 a9 72 65 66 45 76 65 6e 74 73 94 03 02 9c 03 01 0f 00 05 00 02 02 ff 02 05 cd 3d b8 90");
  // A server that referees says 3 in `connected`, one that relays says 2.
  EXPECT_EQ(hex(encodeEvent(room::Connected{true, true})), "92 40 03");
  EXPECT_EQ(hex(encodeEvent(room::Connected{true, false})), "92 40 02");
  DecodeError err;
  auto c = decodeEvent(encodeEvent(room::Connected{true, true}), err);
  ASSERT_TRUE(c);
  EXPECT_TRUE(std::get<room::Connected>(*c).referee);
  c = decodeEvent(encodeEvent(room::Connected{true, false}), err);
  EXPECT_FALSE(std::get<room::Connected>(*c).referee);
}

}  // namespace
}  // namespace zepo::net::wire
