// libFuzzer: frames from up to four clients through the frame decoder and
// into the rooms, and every event they produce back through the client's
// decoder. The input is a run of records: one byte of client (its top bit:
// the connection drops instead), two bytes of length, then that many bytes
// of frame.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "online/net/Wire.h"
#include "online/room/Rooms.h"

using namespace zepo;
namespace wire = zepo::net::wire;

namespace {

std::string record(uint8_t client, const std::string& frame) {
  std::string r;
  r += static_cast<char>(client);
  r += static_cast<char>(frame.size() & 0xff);
  r += static_cast<char>((frame.size() >> 8) & 0xff);
  return r + frame;
}

// A few plausible sessions to start the corpus from.
std::vector<std::string> seeds() {
  room::RoomOptions o;
  o.maxPlayers = 2;
  o.properties = {{"ZEPO", 2}};
  o.lobbyKeys = {"ZEPO"};
  const auto c = [](int n) { return wire::encodeRequest(room::Connect{"v2.3", "p" + std::to_string(n)}); };
  std::string meet = record(0, c(0)) + record(1, c(1)) +
                     record(0, wire::encodeRequest(room::CreateRoom{"KVRoom0.016", o})) +
                     record(1, wire::encodeRequest(room::JoinRandom{{{"ZEPO", 2}}, 2})) +
                     record(0, wire::encodeRequest(room::SendMessage{"onWaitTimeOver", {}, room::Target::All, 0})) +
                     record(1, wire::encodeRequest(room::SendMessage{
                                   "dealACK", {room::MemberRecord{2, "p1", {{"isRealPlayer", true}}}},
                                   room::Target::OthersBuffered, 0}));
  std::string leave = meet + record(0, wire::encodeRequest(room::SetRoomFlags{false, false})) +
                      record(2, c(2)) + record(2, wire::encodeRequest(room::JoinRoom{"KVRoom0.016"})) +
                      record(0x80, "") + record(1, wire::encodeRequest(room::SetMemberProperties{{{"a", 1}}})) +
                      record(1, wire::encodeRequest(room::LeaveRoom{})) + record(1, wire::encodeRequest(room::Disconnect{}));
  return {meet, leave, record(0, c(0)) + record(0, wire::encodeRequest(room::SetSeatHold{5}))};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // `room_fuzz --write-seeds DIR` fills DIR with the seed sessions and exits.
  for (int i = 1; i + 1 < *argc; ++i) {
    if (std::strcmp((*argv)[i], "--write-seeds") == 0) {
      std::filesystem::create_directories((*argv)[i + 1]);
      int n = 0;
      for (auto& s : seeds()) std::ofstream(std::string((*argv)[i + 1]) + "/seed" + std::to_string(n++), std::ios::binary) << s;
      std::printf("%d seeds written\n", n);
      std::exit(0);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  wire::DecodeError err;
  // The whole input as one frame, both ways.
  (void)wire::decodeRequest(all, err);
  (void)wire::decodeEvent(all, err);

  room::Rooms rooms;
  room::Outbox out;
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t who = data[at];
    const size_t len = data[at + 1] | (static_cast<size_t>(data[at + 2]) << 8);
    at += 3;
    const std::string_view frame = all.substr(at, std::min(len, size - at));
    at += frame.size();
    const room::ClientId id = (who & 3) + 1;
    if (who & 0x80) {
      rooms.drop(id, out);
    } else if (auto d = wire::decodeRequest(frame, err)) {
      rooms.handle(id, std::move(d->request), out);
    }
    for (auto& ev : out) {
      const std::string bytes = wire::encodeEvent(ev.event);
      if (!wire::decodeEvent(bytes, err)) {
        std::fprintf(stderr, "an event the server encodes does not decode: %s\n", err.reason.c_str());
        __builtin_trap();
      }
    }
    out.clear();
  }
  return 0;
}
