/*
 * Checks the frames for resuming a connection, in both directions. One test sends each through
 * encode and decode and pins the bytes of two of them; the other builds broken frames by hand and
 * expects the decoder to refuse them as malformed.
 */
#include <gtest/gtest.h>

#include <msgpack.hpp>

#include "online/net/Wire.h"

using namespace zepo;
using namespace zepo::net::wire;

namespace {

// Two lowercase digits a byte, without spaces. The loop variable is unsigned so that a byte such
// as 0x92 shifts down to 9 instead of giving a negative index.
std::string hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string r;
  for (unsigned char c : s) {
    r += d[c >> 4];
    r += d[c & 15];
  }
  return r;
}

TEST(ResumeWire, TheNewFramesComeBackAsTheyWereSentWithTheBytesTheDocumentShows) {
  const std::string token(48, 'a');
  DecodeError err;
  auto r = decodeRequest(encodeRequest(room::Resume{"07393", token, 41, "v2.3"}), err);
  ASSERT_TRUE(r) << err.reason;
  EXPECT_EQ(r->protocol, kClientProtocol);
  const auto& q = std::get<room::Resume>(r->request);
  EXPECT_EQ(q.room, "07393");
  EXPECT_EQ(q.token, token);
  EXPECT_EQ(q.received, 41);
  EXPECT_EQ(q.version, "v2.3");
  // 1 << 40 does not fit 32 bits, so this passes only if the count stays 64 bits wide both ways.
  EXPECT_EQ(std::get<room::Ack>(decodeRequest(encodeRequest(room::Ack{1ll << 40}), err)->request).received, 1ll << 40);
  EXPECT_TRUE(std::holds_alternative<room::EnableResume>(decodeRequest(encodeRequest(room::EnableResume{}), err)->request));

  auto rs = std::get<room::Resumed>(*decodeEvent(encodeEvent(room::Resumed{token, 7, 300}), err));
  EXPECT_EQ(rs.token, token);
  EXPECT_EQ(rs.received, 7);
  EXPECT_EQ(rs.sent, 300);
  EXPECT_EQ(std::get<room::ResumeToken>(*decodeEvent(encodeEvent(room::ResumeToken{token}), err)).token, token);
  EXPECT_EQ(std::get<room::Acked>(*decodeEvent(encodeEvent(room::Acked{9}), err)).received, 9);
  EXPECT_EQ(std::get<room::MemberAway>(*decodeEvent(encodeEvent(room::MemberAway{2}), err)).number, 2);
  EXPECT_EQ(std::get<room::MemberBack>(*decodeEvent(encodeEvent(room::MemberBack{2}), err)).number, 2);

  // docs/room-protocol.md shows these bytes.
  EXPECT_EQ(hex(encodeRequest(room::Ack{300})), "920dcd012c");
  // 92 opens an array of two, 51 is the opcode, and 2 fits in one byte. The 300 above does not, so
  // it takes cd and the two bytes 01 2c.
  EXPECT_EQ(hex(encodeEvent(room::MemberAway{2})), "925102");
}

TEST(ResumeWire, MalformedResumeFramesAreRefused) {
  auto pack = [](const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& fn) {
    msgpack::sbuffer b;
    msgpack::packer<msgpack::sbuffer> p(b);
    fn(p);
    return std::string(b.data(), b.size());
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // 13 is Ack and 12 is Resume. 1 << 60 would fit a signed 64-bit integer, so its refusal has to
  // come from a limit in the decoder. The numeric token sits in a frame of the right length, six
  // elements, while the last frame has only four.
  const std::vector<Case> cases = {
      {"a negative count", pack([](auto& p) { p.pack_array(2); p.pack_int(13); p.pack_int(-1); })},
      {"a count past 2^53", pack([](auto& p) { p.pack_array(2); p.pack_int(13); p.pack_uint64(1ull << 60); })},
      {"a token of a number",
       pack([](auto& p) { p.pack_array(6); p.pack_int(12); p.pack_int(1); p.pack(std::string("v")); p.pack(std::string("r")); p.pack_int(5); p.pack_int(0); })},
      {"a field short", pack([](auto& p) { p.pack_array(4); p.pack_int(12); p.pack_int(1); p.pack(std::string("r")); p.pack(std::string("t")); })},
  };
  for (auto& c : cases) {
    DecodeError err;
    EXPECT_FALSE(decodeRequest(c.bytes, err)) << c.what;
    // Malformed, not UnknownOperation: the opcode was recognised and the fields were at fault.
    EXPECT_EQ(err.kind, DecodeError::Kind::Malformed) << c.what;
  }
}

}  // namespace
