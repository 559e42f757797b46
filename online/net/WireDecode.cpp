/*
 * Turns the bytes of one WebSocket message into a typed room request or event, or into a refusal
 * with a reason. Both decoders at the end take the same path: parse checks the msgpack frame and
 * its operation code, then requestOf or eventOf picks the field layout for that code and reads
 * each field through the typed readers. A reader that meets a bad value throws Refused, so nothing
 * half-read gets out, and the decoder catches it and fills in the caller's DecodeError. No state
 * is kept between calls.
 */
#include <cmath>
#include <limits>
#include <msgpack.hpp>

#include "online/net/Wire.h"

namespace zepo::net::wire {
namespace {

// Thrown inside the readers; the decoder turns it into a refusal.
struct Refused {
  std::string reason;
  DecodeError::Kind kind = DecodeError::Kind::Malformed;
};

using Obj = msgpack::object;

// Being noreturn matters to the callers: readInt can fall through to its cast, and the switches
// can end in a default without returning a value, because control does not come back from here.
[[noreturn]] void refuse(std::string why) { throw Refused{std::move(why)}; }
[[noreturn]] void unknownOp(Op op) {
  throw Refused{"unknown operation " + std::to_string(static_cast<int>(op)), DecodeError::Kind::UnknownOperation};
}

// Takes any msgpack integer that fits in 32 bits, whatever width it was sent in. The bounds are
// checked on the 64-bit value before the cast: 2147483647 passes, 2147483648 is refused instead of
// wrapping to a negative number.
int32_t readInt(const Obj& o, const char* what) {
  int64_t v = 0;
  if (o.type == msgpack::type::POSITIVE_INTEGER) {
    if (o.via.u64 > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) refuse(std::string(what) + " out of range");
    v = static_cast<int64_t>(o.via.u64);
  } else if (o.type == msgpack::type::NEGATIVE_INTEGER) {
    v = o.via.i64;
    if (v < std::numeric_limits<int32_t>::min()) refuse(std::string(what) + " out of range");
  } else {
    refuse(std::string(what) + " must be an integer");
  }
  return static_cast<int32_t>(v);
}

// A count of requests or events: never negative, and exact in a double.
int64_t readCount(const Obj& o, const char* what) {
  if (o.type != msgpack::type::POSITIVE_INTEGER) refuse(std::string(what) + " must be a count");
  // 2^53 is the last value up to which a double holds every integer exactly: 9007199254740992
  // passes, one more is refused.
  if (o.via.u64 > (uint64_t{1} << 53)) refuse(std::string(what) + " out of range");
  return static_cast<int64_t>(o.via.u64);
}

bool readBool(const Obj& o, const char* what) {
  if (o.type != msgpack::type::BOOLEAN) refuse(std::string(what) + " must be a boolean");
  return o.via.boolean;
}

std::optional<bool> readOptBool(const Obj& o, const char* what) {
  // Nil is a value of its own here, distinct from false; the field must still be present, since
  // the frame's field count is fixed.
  if (o.type == msgpack::type::NIL) return std::nullopt;
  return readBool(o, what);
}

std::string readStr(const Obj& o, const char* what) {
  if (o.type != msgpack::type::STR) refuse(std::string(what) + " must be a string");
  // The text in a msgpack object has a length and no terminator, so the size must be passed. The
  // copy also lets the result outlive the frame's memory.
  return std::string(o.via.str.ptr, o.via.str.size);
}

double readNumber(const Obj& o, const char* what) {
  double v = 0;
  // msgpack keeps floats of both widths in f64 once unpacked. An integer is accepted too, within
  // the 32-bit range of readInt, so a sender may write 30 for 30.0.
  if (o.type == msgpack::type::FLOAT32 || o.type == msgpack::type::FLOAT64) v = o.via.f64;
  else v = readInt(o, what);
  // NaN and the infinities are valid msgpack floats, so they have to be turned away here. The sign
  // and size of the number are left to whoever uses it.
  if (!std::isfinite(v)) refuse(std::string(what) + " must be finite");
  return v;
}

const msgpack::object_array& readArray(const Obj& o, const char* what) {
  if (o.type != msgpack::type::ARRAY) refuse(std::string(what) + " must be an array");
  return o.via.array;
}

room::Properties readProps(const Obj& o, const char* what) {
  if (o.type != msgpack::type::MAP) refuse(std::string(what) + " must be a map");
  room::Properties out;
  for (uint32_t i = 0; i < o.via.map.size; ++i) {
    const auto& kv = o.via.map.ptr[i];
    std::string key = readStr(kv.key, "property key");
    const Obj& v = kv.val;
    room::PropValue pv;
    if (v.type == msgpack::type::BOOLEAN) pv = v.via.boolean;
    else if (v.type == msgpack::type::STR) pv = readStr(v, "property value");
    else if (v.type == msgpack::type::POSITIVE_INTEGER || v.type == msgpack::type::NEGATIVE_INTEGER)
      pv = static_cast<int>(readInt(v, "property value"));
    else refuse("property value must be a boolean, an integer or a string");
    // msgpack itself allows a key twice in one map. emplace would keep the first value and drop
    // the second, so a repeat is refused rather than settled silently.
    if (!out.emplace(std::move(key), std::move(pv)).second) refuse("property key repeated");
  }
  return out;
}

room::MemberRecord readMember(const Obj& o) {
  if (o.type != msgpack::type::MAP) refuse("member must be a map");
  room::MemberRecord m;
  // One flag for each key, as a default value in the record cannot tell a missing key from one
  // sent with that value. The keys may come in any order.
  bool number = false, nickname = false, properties = false;
  for (uint32_t i = 0; i < o.via.map.size; ++i) {
    const auto& kv = o.via.map.ptr[i];
    const std::string key = readStr(kv.key, "member key");
    if (key == "number" && !number) {
      m.number = readInt(kv.val, "member number");
      number = true;
    } else if (key == "nickname" && !nickname) {
      m.nickname = readStr(kv.val, "member nickname");
      nickname = true;
    } else if (key == "properties" && !properties) {
      m.properties = readProps(kv.val, "member properties");
      properties = true;
    } else {
      // A second "number" lands here too, since its flag is already set and its branch no longer
      // matches. The key is cut to 32 characters to keep the reason short whatever the frame held.
      refuse("member key '" + key.substr(0, 32) + "' unknown or repeated");
    }
  }
  if (!number || !nickname || !properties) refuse("member needs number, nickname and properties");
  return m;
}

room::Args readArgs(const Obj& o) {
  const auto& a = readArray(o, "arguments");
  room::Args out;
  // The size is no mere claim of the sender: unpacking has succeeded, so that many elements were
  // in the frame, which parse limits to kMaxFrameBytes.
  out.reserve(a.size);
  for (uint32_t i = 0; i < a.size; ++i) {
    const Obj& v = a.ptr[i];
    switch (v.type) {
      case msgpack::type::POSITIVE_INTEGER:
      case msgpack::type::NEGATIVE_INTEGER: out.emplace_back(readInt(v, "argument")); break;
      case msgpack::type::STR: out.emplace_back(readStr(v, "argument")); break;
      case msgpack::type::MAP: out.emplace_back(readMember(v)); break;
      // A nested array may hold integers only; an empty one gives an empty vector. Strings or
      // further arrays inside it are refused by readInt.
      case msgpack::type::ARRAY: {
        std::vector<int32_t> ints;
        ints.reserve(v.via.array.size);
        for (uint32_t j = 0; j < v.via.array.size; ++j) ints.push_back(readInt(v.via.array.ptr[j], "array argument"));
        out.emplace_back(std::move(ints));
        break;
      }
      default: refuse("argument must be an integer, an integer array, a string or a member");
    }
  }
  return out;
}

std::vector<std::string> readStrings(const Obj& o, const char* what) {
  const auto& a = readArray(o, what);
  std::vector<std::string> out;
  for (uint32_t i = 0; i < a.size; ++i) out.push_back(readStr(a.ptr[i], what));
  return out;
}

// The frame as an array: its operation code and the fields after it.
struct Frame {
  // Owns the memory that `fields` points into, so the fields are good only while the frame lives.
  // Moving a Frame keeps them valid, because the objects sit in the handle's zone and not in the
  // Frame itself.
  msgpack::object_handle handle;
  Op op{};
  const Obj* fields = nullptr;
  uint32_t count = 0;
  const Obj& operator[](uint32_t i) const { return fields[i]; }
  // Must run before any field is indexed, as operator[] does not check its bounds. The match is
  // exact: extra fields are refused just like missing ones.
  void expect(uint32_t n) const {
    if (count != n) refuse("operation " + std::to_string(static_cast<int>(op)) + " takes " + std::to_string(n) +
                           " fields, not " + std::to_string(count));
  }
};

Frame parse(std::string_view bytes) {
  if (bytes.size() > kMaxFrameBytes) refuse("frame over " + std::to_string(kMaxFrameBytes) + " bytes");
  if (bytes.empty()) refuse("empty frame");
  Frame f;
  // Nothing in a frame nests deeper than an argument's member record's map.
  const msgpack::unpack_limit limit(/*array*/ kMaxFrameBytes, /*map*/ kMaxFrameBytes, /*str*/ kMaxFrameBytes,
                                    /*bin*/ 0, /*ext*/ 0, /*depth*/ 6);
  // unpack stops after the first whole object and leaves here how far it got. For the bytes 91 08,
  // a LeaveRoom, that is 2, the frame's size; with a third byte behind them it is still 2 against
  // 3, and the frame is refused.
  std::size_t off = 0;
  try {
    f.handle = msgpack::unpack(bytes.data(), bytes.size(), off, nullptr, nullptr, limit);
  } catch (const std::exception& e) {
    refuse(std::string("malformed msgpack: ") + e.what());
  }
  if (off != bytes.size()) refuse("bytes after the frame");
  const Obj& root = f.handle.get();
  if (root.type != msgpack::type::ARRAY || root.via.array.size == 0) refuse("frame must be a non-empty array");
  const Obj& code = root.via.array.ptr[0];
  // Checked before the cast because Op is one byte wide: 258 would otherwise become 2 and pass for
  // JoinRandom. A code within the byte but without a meaning gets through here and ends in
  // unknownOp.
  if (code.type != msgpack::type::POSITIVE_INTEGER || code.via.u64 > 255) refuse("operation code must be 0 to 255");
  f.op = static_cast<Op>(code.via.u64);
  // For an operation without fields this points just past the array; count is then 0, and
  // expect(0) leaves nothing to index.
  f.fields = root.via.array.ptr + 1;
  f.count = root.via.array.size - 1;
  return f;
}

// The seven fields of a room being made, from field `at` on.
room::CreateRoom readCreate(const Frame& f, uint32_t at) {
  room::CreateRoom c;
  c.name = readStr(f[at], "room name");
  c.options.maxPlayers = readInt(f[at + 1], "maximum players");
  c.options.cleanupBuffered = readBool(f[at + 2], "cleanup buffered");
  c.options.open = readBool(f[at + 3], "open");
  c.options.visible = readBool(f[at + 4], "visible");
  c.options.properties = readProps(f[at + 5], "room properties");
  c.options.lobbyKeys = readStrings(f[at + 6], "lobby keys");
  return c;
}

room::Request requestOf(const Frame& f, int32_t& protocol) {
  switch (f.op) {
    case Op::Connect:
      f.expect(3);
      protocol = readInt(f[0], "protocol");
      return room::Connect{readStr(f[1], "version"), readStr(f[2], "nickname")};
    case Op::JoinRandom:
      f.expect(2);
      return room::JoinRandom{readProps(f[0], "expected properties"), readInt(f[1], "expected maximum")};
    case Op::JoinRandomOrCreate:
      f.expect(9);
      // The nine fields are the two of JoinRandom and then the seven of CreateRoom, which
      // readCreate takes from f[2] to f[8].
      return room::JoinRandom{readProps(f[0], "expected properties"), readInt(f[1], "expected maximum"),
                              readCreate(f, 2)};
    case Op::CreateRoom: f.expect(7); return readCreate(f, 0);
    case Op::JoinRoom: f.expect(1); return room::JoinRoom{readStr(f[0], "room name")};
    case Op::SetRoomFlags:
      f.expect(2);
      return room::SetRoomFlags{readOptBool(f[0], "open"), readOptBool(f[1], "visible")};
    case Op::SetMemberProperties: f.expect(1); return room::SetMemberProperties{readProps(f[0], "member properties")};
    case Op::Send: {
      f.expect(4);
      room::SendMessage m;
      m.name = readStr(f[0], "message name");
      m.args = readArgs(f[1]);
      const int32_t t = readInt(f[2], "target");
      // The cast is guarded by the highest target, so this relies on Member staying the last
      // enumerator of room::Target; one added after it would be refused.
      if (t < 0 || t > static_cast<int32_t>(room::Target::Member)) refuse("unknown target");
      m.target = static_cast<room::Target>(t);
      // Read for every target, so the sender must put an integer here even when the target is not
      // Member.
      m.member = readInt(f[3], "target member");
      return m;
    }
    case Op::LeaveRoom: f.expect(0); return room::LeaveRoom{};
    case Op::SetSeatHold: f.expect(1); return room::SetSeatHold{readNumber(f[0], "seat hold")};
    case Op::Disconnect: f.expect(0); return room::Disconnect{};
    case Op::EnableResume: f.expect(0); return room::EnableResume{};
    case Op::Resume:
    {
      f.expect(5);
      protocol = readInt(f[0], "protocol");
      // Second on the wire but last in room::Resume. Reading it into a local first keeps the
      // checks in wire order, so the reason names the first bad field.
      std::string version = readStr(f[1], "version");
      return room::Resume{readStr(f[2], "room name"), readStr(f[3], "resume token"), readCount(f[4], "received"),
                          std::move(version)};
    }
    case Op::Ack: f.expect(1); return room::Ack{readCount(f[0], "received")};
    // Server-to-client codes end here as well: a Connected frame sent as a request is an unknown
    // operation, just as a Connect is in eventOf.
    default: unknownOp(f.op);
  }
}

room::Event eventOf(const Frame& f) {
  switch (f.op) {
    case Op::Connected: {
      f.expect(1);
      const int32_t p = readInt(f[0], "protocol");
      // The version becomes two abilities of the server: 1 gives neither, 2 only the first, 3 or
      // more both. A newer server is therefore accepted.
      return room::Connected{p >= 2, p >= kRefereeProtocol};
    }
    case Op::ConnectRefused: f.expect(1); return room::ConnectRefused{readStr(f[0], "reason")};
    case Op::JoinedLobby: f.expect(0); return room::JoinedLobby{};
    case Op::JoinedRoom: {
      f.expect(8);
      room::JoinedRoom j;
      j.name = readStr(f[0], "room name");
      j.maxPlayers = readInt(f[1], "maximum players");
      j.open = readBool(f[2], "open");
      j.visible = readBool(f[3], "visible");
      j.properties = readProps(f[4], "room properties");
      const auto& ms = readArray(f[5], "members");
      for (uint32_t i = 0; i < ms.size; ++i) j.members.push_back(readMember(ms.ptr[i]));
      j.localNumber = readInt(f[6], "local number");
      j.masterNumber = readInt(f[7], "master number");
      return j;
    }
    case Op::JoinFailed: {
      f.expect(2);
      const int32_t k = readInt(f[0], "join kind");
      // As with the target of Send, this relies on Create being the last enumerator of
      // room::JoinKind.
      if (k < 0 || k > static_cast<int32_t>(room::JoinKind::Create)) refuse("unknown join kind");
      return room::JoinFailed{static_cast<room::JoinKind>(k), readStr(f[1], "reason")};
    }
    case Op::MemberJoined: f.expect(1); return room::MemberJoined{readMember(f[0])};
    case Op::MemberLeft: f.expect(2); return room::MemberLeft{readInt(f[0], "number"), readInt(f[1], "master number")};
    case Op::MemberPropertiesChanged:
      f.expect(2);
      return room::MemberPropertiesChanged{readInt(f[0], "number"), readProps(f[1], "member properties")};
    case Op::RoomFlagsChanged: f.expect(2); return room::RoomFlagsChanged{readBool(f[0], "open"), readBool(f[1], "visible")};
    case Op::Message: {
      f.expect(3);
      const int32_t sender = readInt(f[0], "sender");
      auto payload = std::make_shared<room::MessagePayload>();
      payload->name = readStr(f[1], "message name");
      payload->args = readArgs(f[2]);
      return room::MessageReceived{sender, std::move(payload)};
    }
    case Op::LeftRoom: f.expect(0); return room::LeftRoom{};
    case Op::Disconnected: f.expect(0); return room::Disconnected{};
    case Op::Error: f.expect(1); return room::Error{readStr(f[0], "reason")};
    case Op::Redirect: f.expect(2); return room::Redirect{readStr(f[0], "address"), readStr(f[1], "room name")};
    case Op::ResumeToken: f.expect(1); return room::ResumeToken{readStr(f[0], "resume token")};
    case Op::Resumed:
      f.expect(3);
      return room::Resumed{readStr(f[0], "resume token"), readCount(f[1], "received"), readCount(f[2], "sent")};
    case Op::Acked: f.expect(1); return room::Acked{readCount(f[0], "received")};
    case Op::MemberAway: f.expect(1); return room::MemberAway{readInt(f[0], "number")};
    case Op::MemberBack: f.expect(1); return room::MemberBack{readInt(f[0], "number")};
    default: unknownOp(f.op);
  }
}

}  // namespace

std::optional<DecodedRequest> decodeRequest(std::string_view frame, DecodeError& err) {
  try {
    const Frame f = parse(frame);
    DecodedRequest d;
    // d.protocol goes in by reference and keeps its default unless the operation carries a
    // version.
    d.request = requestOf(f, d.protocol);
    return d;
  } catch (const Refused& r) {
    err.reason = r.reason;
    err.kind = r.kind;
  } catch (const std::bad_alloc&) {
    err.reason = "frame too large to read";
  }
  return std::nullopt;
}

std::optional<room::Event> decodeEvent(std::string_view frame, DecodeError& err) {
  try {
    // The temporary Frame lives until eventOf has returned, and the event holds copies, so the
    // caller may reuse its buffer at once.
    return eventOf(parse(frame));
  } catch (const Refused& r) {
    err.reason = r.reason;
    err.kind = r.kind;
  } catch (const std::bad_alloc&) {
    err.reason = "frame too large to read";
  }
  return std::nullopt;
}

}  // namespace zepo::net::wire
