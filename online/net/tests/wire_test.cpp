/*
 * Checks that requests and events survive encoding and decoding, and that bad frames are refused
 * with the right kind of error. The round-trip tests loop over a list of samples comparing only
 * which type came back, then decode chosen ones again to compare their values. Frames the encoder
 * would not write, such as an older server's greeting or a wrongly typed field, are packed by hand
 * with pack.
 */
#include <gtest/gtest.h>

#include <msgpack.hpp>

#include "online/net/Wire.h"

using namespace zepo;
using namespace zepo::net::wire;

namespace {

// One property of each kind, boolean, integer and string, so a single member runs through all the
// branches for property values. The same record is used as a room member and as a message
// argument.
room::MemberRecord member() { return {3, "Ann", {{"isRealPlayer", true}, {"seat", 2}, {"pic", std::string("x")}}}; }

// Runs fn against a fresh packer and returns the raw bytes. Nothing checks that the declared
// counts match what fn writes, which is what lets the tests build wrong frames.
std::string pack(const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& fn) {
  msgpack::sbuffer b;
  msgpack::packer<msgpack::sbuffer> p(b);
  fn(p);
  return std::string(b.data(), b.size());
}

}  // namespace

TEST(Wire, EveryRequestComesBackAsItWasSent) {
  // open keeps its default of true between cleanupBuffered and visible, both false. The three are
  // neighbours on the wire, so reading them one place off would show in the checks below.
  room::RoomOptions opt;
  opt.maxPlayers = 2;
  opt.cleanupBuffered = false;
  opt.visible = false;
  opt.properties = {{"ZEPO", 2}};
  opt.lobbyKeys = {"ZEPO"};
  // The order matters: all[0], all[4] and all[6] are picked out by position further down, so add
  // new samples at the end.
  const std::vector<room::Request> all = {
      room::Connect{"v2.3", "Bob"},
      room::JoinRandom{{{"ZEPO", 4}}, 4},
      room::CreateRoom{"KVRoom0.016", opt},
      room::JoinRoom{"07393"},
      room::SetRoomFlags{false, std::nullopt},
      room::SetMemberProperties{{{"isRealPlayer", true}}},
      room::SendMessage{"onCardDroppedByOtherPlayer",
                        {1, -7, std::vector<int32_t>{0, 53, -1}, std::string("hé"), member()},
                        room::Target::Member, 3},
      room::LeaveRoom{},
      room::SetSeatHold{12.5},
      room::Disconnect{},
  };
  for (auto& r : all) {
    DecodeError err;
    auto d = decodeRequest(encodeRequest(r), err);
    ASSERT_TRUE(d) << err.reason << " (request " << r.index() << ")";
    // Compares only the alternative held, not its contents.
    ASSERT_EQ(d->request.index(), r.index());
    // Holds for the whole list, although of these requests only Connect carries the protocol in
    // its frame.
    EXPECT_EQ(d->protocol, kClientProtocol);
  }
  DecodeError err;
  auto c = decodeRequest(encodeRequest(room::CreateRoom{"KVRoom0.016", opt}), err);
  const auto& cr = std::get<room::CreateRoom>(c->request);
  EXPECT_EQ(cr.name, "KVRoom0.016");
  EXPECT_EQ(cr.options.maxPlayers, 2);
  EXPECT_FALSE(cr.options.cleanupBuffered);
  EXPECT_TRUE(cr.options.open);
  EXPECT_FALSE(cr.options.visible);
  EXPECT_EQ(cr.options.properties, opt.properties);
  EXPECT_EQ(cr.options.lobbyKeys, opt.lobbyKeys);

  auto s = decodeRequest(encodeRequest(all[6]), err);
  const auto& sm = std::get<room::SendMessage>(s->request);
  // Compares the arguments in depth: a negative integer, a list, a string with a two-byte
  // character and a nested member.
  EXPECT_EQ(sm.args, std::get<room::SendMessage>(all[6]).args);
  EXPECT_EQ(sm.target, room::Target::Member);
  EXPECT_EQ(sm.member, 3);

  auto f = decodeRequest(encodeRequest(all[4]), err);
  // An explicit false and a flag that was not given must stay apart after the trip, since the
  // second is sent as nil.
  EXPECT_EQ(std::get<room::SetRoomFlags>(f->request).open, std::optional<bool>(false));
  EXPECT_EQ(std::get<room::SetRoomFlags>(f->request).visible, std::nullopt);

  // A random join that may make its room is its own frame: the old one
  // stays byte for byte what a server from before it reads.
  const room::JoinRandom plain{{{"ZEPO", 4}}, 4};
  const room::JoinRandom orCreate{{{"ZEPO", 2}}, 2, room::CreateRoom{"KVRoom0.016", opt}};
  // Byte 0 is the array header, which is a single byte for up to 15 elements, so the opcode is
  // byte 1. The larger of the two frames has 10 elements.
  EXPECT_EQ(static_cast<Op>(static_cast<uint8_t>(encodeRequest(plain)[1])), Op::JoinRandom);
  EXPECT_EQ(static_cast<Op>(static_cast<uint8_t>(encodeRequest(orCreate)[1])), Op::JoinRandomOrCreate);
  auto jc = decodeRequest(encodeRequest(orCreate), err);
  ASSERT_TRUE(jc) << err.reason;
  const auto& jr = std::get<room::JoinRandom>(jc->request);
  EXPECT_EQ(jr.expected, orCreate.expected);
  EXPECT_EQ(jr.expectedMaxPlayers, 2);
  ASSERT_TRUE(jr.orCreate);
  EXPECT_EQ(jr.orCreate->name, "KVRoom0.016");
  EXPECT_EQ(jr.orCreate->options.lobbyKeys, opt.lobbyKeys);
  // The plain frame has to come back with orCreate empty, not with a default room in it.
  EXPECT_FALSE(std::get<room::JoinRandom>(decodeRequest(encodeRequest(plain), err)->request).orCreate);

  auto old = decodeRequest(encodeRequest(all[0], 7), err);
  EXPECT_EQ(old->protocol, 7) << "the protocol of the connect header travels for the server to check";
}

TEST(Wire, EveryEventComesBackAsItWasSent) {
  // The second member has no properties, which covers the empty map. The local number 4 and master
  // number 3 differ, so swapping the two last fields would be noticed.
  room::JoinedRoom j{"R", 4, true, false, {{"ZEPO", 4}}, {member(), {4, "Cy", {}}}, 4, 3};
  auto payload = std::make_shared<room::MessagePayload>(room::MessagePayload{"dealACK", {member()}});
  const std::vector<room::Event> all = {
      room::Connected{},        room::ConnectRefused{"version"}, room::JoinedLobby{},
      j,                        room::JoinFailed{room::JoinKind::ByName, "no room"},
      room::MemberJoined{member()}, room::MemberLeft{1, 2},       room::MemberPropertiesChanged{3, {{"a", 1}}},
      room::RoomFlagsChanged{false, true}, room::MessageReceived{3, payload}, room::LeftRoom{},
      room::Disconnected{},     room::Error{"cap"},           room::Redirect{"10.0.0.2:7420", "07393"},
  };
  for (auto& e : all) {
    DecodeError err;
    auto d = decodeEvent(encodeEvent(e), err);
    ASSERT_TRUE(d) << err.reason << " (event " << e.index() << ")";
    ASSERT_EQ(d->index(), e.index());
  }
  DecodeError err;
  auto jr = std::get<room::JoinedRoom>(*decodeEvent(encodeEvent(j), err));
  EXPECT_EQ(jr.members, j.members);
  EXPECT_EQ(jr.localNumber, 4);
  EXPECT_EQ(jr.masterNumber, 3);
  EXPECT_FALSE(jr.visible);
  // Calls encodeMessage directly; encodeEvent passes a MessageReceived to the same function, so
  // either way the frame is read back as that event.
  auto m = std::get<room::MessageReceived>(*decodeEvent(encodeMessage(3, *payload), err));
  EXPECT_EQ(m.sender, 3);
  EXPECT_EQ(m.payload->name, "dealACK");
  EXPECT_EQ(m.payload->args, payload->args);
  // What the server speaks decides whether the client may ask to join or create.
  EXPECT_TRUE(std::get<room::Connected>(*decodeEvent(encodeEvent(room::Connected{}), err)).joinOrCreate);
  // A greeting with protocol 1, packed by hand because encodeEvent writes 2 or kRefereeProtocol.
  // The decoder works out joinOrCreate from this number; the flag has no field of its own.
  const std::string oldServer = pack([](auto& p) {
    p.pack_array(2);
    p.pack_int(static_cast<int>(Op::Connected));
    p.pack_int(1);
  });
  EXPECT_FALSE(std::get<room::Connected>(*decodeEvent(oldServer, err)).joinOrCreate);
  auto ml = std::get<room::MemberLeft>(*decodeEvent(encodeEvent(room::MemberLeft{1, 2}), err));
  EXPECT_EQ(ml.masterNumber, 2);
  auto rd = std::get<room::Redirect>(*decodeEvent(encodeEvent(room::Redirect{"10.0.0.2:7420", "07393"}), err));
  EXPECT_EQ(rd.address, "10.0.0.2:7420");
  EXPECT_EQ(rd.room, "07393");
}

TEST(Wire, FramesThatDoNotFitAreRefused) {
  using K = DecodeError::Kind;
  // Six bytes: array header, opcode, string header and abc. Cutting the last one leaves a string
  // that claims three bytes and has two.
  const std::string good = encodeRequest(room::JoinRoom{"abc"});
  struct Case {
    const char* what;
    std::string bytes;
    K kind;
  };
  // UnknownOperation is for a readable opcode that is not a request, whether no one uses it or it
  // belongs to an event; the other faults are Malformed. In the last case the name alone is
  // kMaxFrameBytes long, so the header bytes push the frame over the limit.
  const std::vector<Case> cases = {
      {"empty", "", K::Malformed},
      {"truncated", good.substr(0, good.size() - 1), K::Malformed},
      {"trailing bytes", good + '\x01', K::Malformed},
      {"not msgpack", std::string("\xc1\xc1\xc1", 3), K::Malformed},
      {"not an array", pack([](auto& p) { p.pack_int(4); }), K::Malformed},
      {"empty array", pack([](auto& p) { p.pack_array(0); }), K::Malformed},
      {"unknown operation", pack([](auto& p) { p.pack_array(1); p.pack_int(99); }), K::UnknownOperation},
      {"an event sent as a request", encodeEvent(room::LeftRoom{}), K::UnknownOperation},
      {"code not a number", pack([](auto& p) { p.pack_array(1); p.pack(std::string("join")); }), K::Malformed},
      {"name not a string", pack([](auto& p) { p.pack_array(2); p.pack_int(4); p.pack_int(5); }), K::Malformed},
      {"too many fields", pack([](auto& p) { p.pack_array(3); p.pack_int(4); p.pack(std::string("a")); p.pack_int(1); }),
       K::Malformed},
      {"int over 32 bits",
       pack([](auto& p) { p.pack_array(3); p.pack_int(2); p.pack_map(0); p.pack_int64(1ll << 40); }), K::Malformed},
      {"binary where a string goes",
       pack([](auto& p) { p.pack_array(2); p.pack_int(4); p.pack_bin(1); p.pack_bin_body("a", 1); }), K::Malformed},
      {"property of a float",
       pack([](auto& p) { p.pack_array(2); p.pack_int(6); p.pack_map(1); p.pack(std::string("k")); p.pack_double(1.5); }),
       K::Malformed},
      {"unknown target",
       pack([](auto& p) { p.pack_array(5); p.pack_int(7); p.pack(std::string("m")); p.pack_array(0); p.pack_int(9); p.pack_int(0); }),
       K::Malformed},
      {"arrays nested in an argument",
       pack([](auto& p) {
         p.pack_array(5); p.pack_int(7); p.pack(std::string("m"));
         // The first array is the argument list and the second is an argument. A list argument
         // holds plain integers, but this one holds four more arrays, one inside the other.
         p.pack_array(1); p.pack_array(1); p.pack_array(1); p.pack_array(1); p.pack_array(1); p.pack_array(1); p.pack_int(1);
         // Target and member, which bring the frame to its five elements so that its length is not
         // what gets it refused.
         p.pack_int(0); p.pack_int(0);
       }),
       K::Malformed},
      {"over 64 KiB", encodeRequest(room::JoinRoom{std::string(kMaxFrameBytes, 'a')}), K::Malformed},
  };
  for (auto& c : cases) {
    DecodeError err;
    EXPECT_FALSE(decodeRequest(c.bytes, err)) << c.what;
    // A refusal must also say why.
    EXPECT_FALSE(err.reason.empty()) << c.what;
    EXPECT_EQ(err.kind, c.kind) << c.what << ": " << err.reason;
  }
  // A count that claims more elements than the frame holds is not believed.
  DecodeError err;
  // dd starts an array with a 32-bit count, here 4294967295 elements, and the frame ends right
  // after it.
  EXPECT_FALSE(decodeRequest(std::string("\xdd\xff\xff\xff\xff", 5), err));
}
