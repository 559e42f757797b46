/*
 * Keeps the clients, the lobbies of each version and the rooms in them, and turns each request
 * into events appended to an Outbox. A request enters through handle, which finds the client and
 * passes it to a handler in Impl; handlers only append, and account then counts the new events,
 * stores those a resumable member may need again and withholds those for a held one. Hold, resume
 * and ack work on that store. Refereed rooms add a table whose clock runs when advance is called.
 * Events must pass through account once, or client and server counts drift apart.
 */
#include "online/room/Rooms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <limits>
#include <set>
#include <sys/random.h>

#include "online/room/Overload.h"

namespace zepo::room {

namespace {

// Kept in the room for members who join later. The payload is shared with the events already sent,
// so buffering does not copy the arguments.
struct Buffered {
  int32_t sender;
  std::shared_ptr<const MessagePayload> payload;
};

// The record is a copy of the client's nickname and properties made at the join; onProperties has
// to update both.
struct Member {
  ClientId client;
  MemberRecord record;
};

using Secret = std::array<uint8_t, 16>;

// getrandom may give fewer bytes than asked or fail, so the loop collects until 16 are in or a
// call yields nothing. In the second case all 16 are drawn again from random_device, not just the
// rest.
Secret freshSecret() {
  Secret s{};
  size_t got = 0;
  while (got < s.size()) {
    const ssize_t n = getrandom(s.data() + got, s.size() - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < s.size()) {
    std::random_device rd;  // the OS's generator too, by another way in
    for (auto& b : s) b = static_cast<uint8_t>(rd());
  }
  return s;
}

// Every byte looked at, whatever differs: the time tells nothing.
bool sameSecret(const Secret& a, const Secret& b) {
  // volatile makes the compiler carry out each read and write, so it cannot turn the loop into one
  // that stops at the first difference.
  volatile uint8_t diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff = diff | (a[i] ^ b[i]);
  return diff == 0;
}

// A token is the membership's number (not secret: it finds the membership)
// and its secret, in hex.
std::string tokenOf(uint64_t membership, const Secret& s) {
  // Each snprintf also writes a terminator that the next pair of digits overwrites; the last one
  // lands on buf[48], which is what the extra byte is for. Membership 1 gives fifteen zeros and a
  // 1, then 32 digits of secret.
  char buf[16 + 32 + 1];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(membership));
  for (size_t i = 0; i < s.size(); ++i) std::snprintf(buf + 16 + 2 * i, 3, "%02x", s[i]);
  return std::string(buf, 48);
}

// Reads back what tokenOf writes: exactly 48 characters, digits and lower-case a to f. On false
// the two outputs may be partly filled and must not be used.
bool parseToken(const std::string& t, uint64_t& membership, Secret& s) {
  if (t.size() != 48) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  membership = 0;
  for (size_t i = 0; i < 16; ++i) {
    const int n = nibble(t[i]);
    if (n < 0) return false;
    membership = membership << 4 | static_cast<uint64_t>(n);
  }
  for (size_t i = 0; i < s.size(); ++i) {
    const int hi = nibble(t[16 + 2 * i]), lo = nibble(t[17 + 2 * i]);
    if (hi < 0 || lo < 0) return false;
    s[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

// Roughly what an event costs to keep, for the cap in bytes.
size_t propsBytes(const Properties& p) {
  // Each entry counts its key plus 8, and a text value its length as well: key "team" with value
  // "red" comes to 4+8+3 = 15.
  size_t n = 0;
  for (auto& [k, v] : p) {
    n += k.size() + 8;
    if (auto* s = std::get_if<std::string>(&v)) n += s->size();
  }
  return n;
}
size_t memberBytes(const MemberRecord& m) { return 16 + m.nickname.size() + propsBytes(m.properties); }
// A shared payload is charged in full to each client that keeps it, so the sum over clients can
// exceed the memory really used. Kinds that own no text or lists fall to the last lambda and cost
// just sizeof(Event).
size_t eventBytes(const Event& e) {
  size_t n = sizeof(Event);
  std::visit(Overload{
                 [&](const MessageReceived& m) {
                   if (!m.payload) return;
                   n += m.payload->name.size();
                   for (auto& a : m.payload->args)
                     std::visit(Overload{
                                    [&](int32_t) { n += 4; },
                                    [&](const std::vector<int32_t>& v) { n += 4 * v.size(); },
                                    [&](const std::string& s) { n += s.size(); },
                                    [&](const MemberRecord& r) { n += memberBytes(r); },
                                },
                                a);
                 },
                 [&](const JoinedRoom& j) {
                   n += j.name.size() + propsBytes(j.properties);
                   for (auto& m : j.members) n += memberBytes(m);
                 },
                 [&](const MemberJoined& j) { n += memberBytes(j.member); },
                 [&](const MemberPropertiesChanged& c) { n += propsBytes(c.properties); },
                 [&](const Error& x) { n += x.reason.size(); },
                 [&](const auto&) {},
             },
             e);
  return n;
}

// The size is stored beside the event so that removal subtracts exactly what was added, and
// keptBytes returns to 0 when the queue empties.
struct Kept {
  int64_t index;  // the count of events sent once this one was
  Event event;
  size_t bytes;
};

}  // namespace

// Ownership runs through `lobbies`, which holds the rooms by unique_ptr, so their addresses stay
// put while the maps change. Client::room and `timers` hold plain pointers to them, and leave must
// clear both before a room goes. A room lasts from onCreate, which joins its creator at once,
// until its last member leaves.
struct Rooms::Impl {
  struct Room {
    std::string version, name;
    uint64_t seq = 0;  // creation order: random joins take the oldest match
    RoomOptions options;
    std::vector<Member> members;  // in number order
    // Numbers rise and are not reused within a room, which is what keeps `members` in number order
    // with a plain push_back. 0 stays free to mean nobody, or the server as a sender.
    int32_t nextNumber = 1;
    int32_t master = 0;
    std::deque<Buffered> buffered;
    std::unique_ptr<Referee> referee;  // set: the server keeps the table
    double due = std::numeric_limits<double>::infinity();  // its key in `timers`
  };
  struct Client {
    std::string version, nickname;
    Properties properties;
    Room* room = nullptr;
    int32_t number = 0;
    double seatHold = 60;
    // --- resuming
    bool resumable = false;  // asked with EnableResume
    bool held = false;       // the link is away
    uint64_t membership = 0; // while in a room, resumable
    Secret secret{};
    int64_t sent = 0, got = 0;  // counted events to it, requests from it
    int64_t ackedGot = 0;       // the last Acked sent
    // The highest index dropped to stay within the caps. A client that received less than this has
    // a gap that cannot be filled, and onResume refuses it.
    int64_t forgotten = 0;      // events up to this one were let go unacked
    std::deque<Kept> kept;
    size_t keptBytes = 0;
  };

  const Limits& lim;
  std::unordered_map<ClientId, Client> clients;
  // Keyed by version, then name: every version has its own lobby.
  std::map<std::string, std::map<std::string, std::unique_ptr<Room>>> lobbies;
  uint64_t nextSeq = 0;
  size_t rooms = 0;
  // Finds the client behind a token. Entries are made in join, moved to the new id in onResume and
  // removed in endMembership.
  std::unordered_map<uint64_t, ClientId> memberships;
  // Starts at 1 because a membership of 0 in Client means there is none.
  uint64_t nextMembership = 1;
  // Moved by advance alone; joins, intents and leaves use the last value it set.
  double now = 0;
  // Refereed tables by when their clock next has work, soonest first.
  std::set<std::pair<double, Room*>> timers;

  // Call after anything that may change the referee's clock. The set finds the entry by its old
  // key, so the erase has to come before `due` changes; otherwise a stale entry would stay behind.
  // An infinite due means nothing to wait for, and the room is left out.
  void schedule(Room& r) {
    timers.erase({r.due, &r});
    r.due = r.referee->due();
    if (r.due != std::numeric_limits<double>::infinity()) timers.insert({r.due, &r});
  }

  explicit Impl(const Limits& l) : lim(l) {}

  // --- checks; each gives the reason of a refusal, or empty
  std::string checkName(const std::string& n, const char* what) const {
    if (n.empty()) return std::string(what) + " is empty";
    if (n.size() > lim.maxNameBytes) return std::string(what) + " is too long";
    return {};
  }
  // The limits are per call: at most maxProperties entries, with keys neither empty nor too long.
  // Length is checked for text values alone, as numbers have a fixed size.
  std::string checkProperties(const Properties& p) const {
    if (p.size() > lim.maxProperties) return "too many properties";
    for (auto& [k, v] : p) {
      if (k.empty() || k.size() > lim.maxKeyBytes) return "bad property key";
      if (auto* s = std::get_if<std::string>(&v); s && s->size() > lim.maxValueBytes) return "property value too long";
    }
    return {};
  }
  // Each argument is held to its own limit first, while the lambdas add to one running total that
  // is compared at the end. A 4-byte name with one int and an array of ten ints totals 4+4+40 =
  // 48. The lambdas spell out their return type because std::visit needs the same one from all of
  // them.
  std::string checkMessage(const SendMessage& m) const {
    if (auto e = checkName(m.name, "message name"); !e.empty()) return e;
    if (m.args.size() > lim.maxArgs) return "too many arguments";
    size_t bytes = m.name.size();
    for (auto& a : m.args) {
      std::string e = std::visit(Overload{
                                     [&](int32_t) -> std::string {
                                       bytes += 4;
                                       return {};
                                     },
                                     [&](const std::vector<int32_t>& v) -> std::string {
                                       bytes += 4 * v.size();
                                       return v.size() > lim.maxArrayLength ? "argument array too long" : "";
                                     },
                                     [&](const std::string& s) -> std::string {
                                       bytes += s.size();
                                       return s.size() > lim.maxArgStringBytes ? "argument text too long" : "";
                                     },
                                     [&](const MemberRecord& r) -> std::string {
                                       bytes += 4 + r.nickname.size();
                                       for (auto& [k, v] : r.properties) {
                                         bytes += k.size() + 4;
                                         if (auto* s = std::get_if<std::string>(&v)) bytes += s->size();
                                       }
                                       if (r.nickname.size() > lim.maxNameBytes) return "member nickname too long";
                                       return checkProperties(r.properties);
                                     },
                                 },
                                 a);
      if (!e.empty()) return e;
    }
    if (bytes > lim.maxMessageBytes) return "message too large";
    return {};
  }

  // Tells the client of a refusal and nothing more: its link, room and state stay as they were.
  static void error(Outbox& out, ClientId c, std::string reason) { out.push_back({c, Error{std::move(reason)}}); }

  // Uses find rather than [], so asking for an unknown version does not leave an empty lobby
  // behind.
  Room* findRoom(const std::string& version, const std::string& name) const {
    auto l = lobbies.find(version);
    if (l == lobbies.end()) return nullptr;
    auto r = l->second.find(name);
    return r == l->second.end() ? nullptr : r->second.get();
  }

  // Held members are still in the list and count, so nobody can take the place of one whose link
  // is away.
  static bool full(const Room& r) { return static_cast<int32_t>(r.members.size()) >= r.options.maxPlayers; }

  // The caller has checked that the client is in no room and that this one has space. The order of
  // events matters: the others hear MemberJoined, then the newcomer gets JoinedRoom, its token,
  // who is away, the buffered messages and last the table.
  void join(ClientId id, Client& c, Room& r, Outbox& out) {
    Member m{id, {r.nextNumber++, c.nickname, c.properties}};
    c.room = &r;
    c.number = m.record.number;
    if (r.master == 0) r.master = c.number;
    // Runs before the newcomer is added, so it gets no MemberJoined about itself; JoinedRoom lists
    // it instead.
    for (auto& o : r.members) out.push_back({o.client, MemberJoined{m.record}});
    r.members.push_back(std::move(m));
    JoinedRoom j{r.name, r.options.maxPlayers, r.options.open, r.options.visible, r.options.properties, {}, c.number,
                 r.master};
    for (auto& o : r.members) j.members.push_back(o.record);
    out.push_back({id, std::move(j)});
    if (c.resumable) {
      // Set before account sees these events, so that counted ones from this join on are kept. A
      // client that asks for resuming while already in a room gets no token until its next join.
      c.membership = nextMembership++;
      c.secret = freshSecret();
      memberships[c.membership] = id;
      out.push_back({id, ResumeToken{tokenOf(c.membership, c.secret)}});
    }
    // Members whose link is away were announced before this one came: it
    // hears of them as the others did, before anything they sent.
    for (auto& o : r.members)
      if (o.client != id && clients.at(o.client).held) out.push_back({id, MemberAway{o.record.number}});
    for (auto& b : r.buffered) out.push_back({id, MessageReceived{b.sender, b.payload}});
    if (r.referee) {
      RefereeOut rout;
      // The first game starts when the last place fills: with a maximum of four, on the fourth
      // join. Once a game has been started, a newcomer is sent the current view instead, and a
      // later game has to come through refereedSend.
      if (!r.referee->playing() && full(r) && !r.referee->started()) r.referee->start(numbers(r), now, rout);
      else if (r.referee->started()) rout.push_back({c.number, r.referee->view(c.number, now)});
      deliver(r, rout, out);
      schedule(r);
    }
  }

  static std::vector<int32_t> numbers(const Room& r) {
    std::vector<int32_t> v;
    for (auto& m : r.members) v.push_back(m.record.number);
    return v;
  }

  // The referee's messages, from the server (sender 0); those for nobody in
  // particular go to the members without a seat at the table.
  static void deliver(const Room& r, RefereeOut& rout, Outbox& out) {
    // Those seated are the referee's own list, which can differ from the room's: someone who
    // joined after the start is in the room but not in this list.
    const auto& seated = r.referee->members();
    for (auto& m : rout) {
      for (auto& o : r.members) {
        const bool to = m.member != 0 ? o.record.number == m.member
                                      : std::find(seated.begin(), seated.end(), o.record.number) == seated.end();
        if (to) out.push_back({o.client, MessageReceived{0, m.payload}});
      }
    }
  }

  // Takes the client out of its room; the others learn of it after the
  // master role has passed on.
  void leave(ClientId id, Client& c, Outbox& out, bool tellLeaver) {
    Room* r = c.room;
    if (!r) return;
    const int32_t num = c.number;
    // The client is cleared before the room is touched, since the room may be destroyed below and
    // c.room would then dangle. The number is copied first because the later steps still need it.
    c.room = nullptr;
    c.number = 0;
    endMembership(c);
    std::erase_if(r->members, [&](const Member& m) { return m.client == id; });
    if (tellLeaver) out.push_back({id, LeftRoom{}});
    if (r->members.empty()) {
      // Copies, because r and its strings are gone after lobby.erase. The timer has to go before
      // that too, or advance would follow a pointer to a dead room.
      const std::string version = r->version, name = r->name;  // the room goes with the erase
      auto& lobby = lobbies[version];
      if (r->referee) timers.erase({r->due, r});
      lobby.erase(name);
      if (lobby.empty()) lobbies.erase(version);
      --rooms;
      return;
    }
    // The front member has the lowest number, so the role passes to whoever has been there
    // longest: if 1 leaves from 1, 3 and 4, the master is 3.
    if (r->master == num) r->master = r->members.front().record.number;
    if (r->options.cleanupBuffered) std::erase_if(r->buffered, [&](const Buffered& b) { return b.sender == num; });
    for (auto& o : r->members) out.push_back({o.client, MemberLeft{num, r->master}});
    if (r->referee) {
      RefereeOut rout;
      // The member is already out of the list, so what the referee says about the departure
      // reaches just those who remain.
      r->referee->leave(num, now, rout);
      deliver(*r, rout, out);
      schedule(*r);
    }
  }

  // Once the map entry is gone the old token finds nothing. The counters `sent` and `got` stay, as
  // they belong to the connection and not to the room.
  void endMembership(Client& c) {
    if (c.membership) memberships.erase(c.membership);
    c.membership = 0;
    c.kept.clear();
    c.keptBytes = 0;
  }

  // Leaves the room as a lost connection does, and forgets the client.
  void depart(ClientId id, Outbox& out) {
    auto it = clients.find(id);
    if (it == clients.end()) return;
    leave(id, it->second, out, false);
    endMembership(it->second);
    clients.erase(it);
  }

  // Counts what `out` from `from` on gives each client, keeps it for the
  // resumable in a room, and takes out what is for a held one; a held
  // member past the caps departs.
  void account(Outbox& out, size_t from) {
    // Departures wait until the loop is done, because depart erases clients and appends to `out`,
    // both of which the loop is using.
    std::vector<ClientId> over;
    size_t w = from;
    for (size_t r = from; r < out.size(); ++r) {
      // Events to ids not in the map, such as a refused or just departed client, go out uncounted.
      auto it = clients.find(out[r].to);
      bool keep = true;
      if (it != clients.end() && counted(out[r].event)) {
        Client& c = it->second;
        ++c.sent;
        if (c.membership) {
          const size_t bytes = eventBytes(out[r].event);
          c.kept.push_back({c.sent, out[r].event, bytes});
          c.keptBytes += bytes;
          // The caps act differently by link. A held member over them departs, since it could no
          // longer be brought up to date; a linked one loses its oldest events and carries on,
          // with `forgotten` recording how far.
          const bool full = c.kept.size() > lim.maxKeptEvents || c.keptBytes > lim.maxKeptBytes;
          if (full && c.held) {
            if (std::find(over.begin(), over.end(), it->first) == over.end()) over.push_back(it->first);
          } else {
            while (c.kept.size() > lim.maxKeptEvents || c.keptBytes > lim.maxKeptBytes) {
              c.forgotten = c.kept.front().index;
              c.keptBytes -= c.kept.front().bytes;
              c.kept.pop_front();
            }
          }
        }
        keep = !c.held;
      }
      if (keep) {
        // Compacts in place: w is where the next kept event goes and r the one being read. The
        // test avoids moving an event onto itself.
        if (w != r) out[w] = std::move(out[r]);
        ++w;
      }
    }
    out.resize(w);
    for (ClientId id : over) {
      // The departure makes new events for the others, which need counting as well and may push
      // another held member over its caps. The recursion ends because each round removes a client.
      const size_t f = out.size();
      depart(id, out);
      account(out, f);
    }
  }

  // A link was lost but may return. Without a membership there is nothing to come back to, so the
  // client departs at once. Otherwise it keeps its seat and number, and account stores its events
  // from here on.
  void onHold(ClientId id, Outbox& out) {
    auto it = clients.find(id);
    if (it == clients.end()) return;
    Client& c = it->second;
    if (c.held) return;
    if (!c.membership || !c.room) return depart(id, out);
    c.held = true;
    for (auto& o : c.room->members)
      if (o.client != id) out.push_back({o.client, MemberAway{c.number}});
  }

  // Moves a membership from its old connection id to a new one and replays what was missed. Say 40
  // events were sent and 10 forgotten: a client that received 12 gets 13 to 40, one that received
  // 9 is refused because event 10 is gone, and one claiming 41 is refused as impossible.
  void onResume(ClientId id, const Resume& q, Outbox& out) {
    auto refuse = [&](std::string why) { out.push_back({id, ConnectRefused{std::move(why)}}); };
    if (clients.count(id)) return error(out, id, "already connected");
    // A version refused at connect is refused here too.
    if (auto e = checkVersion(q.version); !e.empty()) return refuse(e);
    uint64_t membership = 0;
    Secret secret{};
    if (!parseToken(q.token, membership, secret)) return refuse("bad resume token");
    auto m = memberships.find(membership);
    if (m == memberships.end()) return refuse("unknown or stale resume token");
    const ClientId old = m->second;
    Client& c = clients.at(old);
    // The same words as for an unknown membership, so the reply does not say which half of the
    // token was wrong.
    if (!sameSecret(secret, c.secret)) return refuse("unknown or stale resume token");
    // Rooms are named within their version's lobby.
    if (!c.room || c.room->name != q.room || c.version != q.version) return refuse("resume token for another room");
    // Not held: its old link is half-open (a phone that moved networks
    // sends no close), and the member knows before the server does. The
    // holder of the current token is the member: the old link gives way.
    const bool takeover = !c.held;
    if (q.received < 0 || q.received > c.sent) return refuse("resume past what was sent");
    if (q.received < c.forgotten) {
      // What it missed is gone: it cannot come back as it was.
      depart(old, out);
      return refuse("missed too much while away");
    }
    // The membership moves to the new connection with a fresh secret.
    Client moved = std::move(c);
    clients.erase(old);
    Client& n = clients[id] = std::move(moved);
    n.held = false;
    // Replaces the secret, so the token just used stops working and the client must store the one
    // in Resumed.
    n.secret = freshSecret();
    memberships[n.membership] = id;
    for (auto& o : n.room->members)
      if (o.client == old) o.client = id;
    while (!n.kept.empty() && n.kept.front().index <= q.received) {
      n.keptBytes -= n.kept.front().bytes;
      n.kept.pop_front();
    }
    const size_t from = out.size();
    // After a takeover the others get no MemberBack, since they were never told the member was
    // away.
    if (takeover) out.push_back({old, Disconnected{}});  // the transport closes it
    else
      for (auto& o : n.room->members)
        if (o.client != id) out.push_back({o.client, MemberBack{n.number}});
    // Counts the MemberBack events alone. Resumed and the replay are added afterwards and must
    // stay out of account: the kept events were counted when first sent, and a second count would
    // shift all later indices.
    account(out, from);
    out.push_back({id, Resumed{tokenOf(n.membership, n.secret), n.got, n.sent}});
    // Copies go out and the originals stay until an Ack covers them, so a link that fails during
    // the replay can be resumed again.
    for (auto& k : n.kept) out.push_back({id, k.event});
  }

  // An ack covers all events up to its number: with 5, 6 and 7 kept, an ack of 6 leaves 7. One
  // that repeats or goes back removes nothing.
  void onAck(Client& c, const Ack& q) {
    while (!c.kept.empty() && c.kept.front().index <= q.received) {
      c.keptBytes -= c.kept.front().bytes;
      c.kept.pop_front();
    }
  }

  // An empty list of accepted versions admits any version of legal length. Used at connect, at
  // resume and by versionRefusal, so the three agree.
  std::string checkVersion(const std::string& v) const {
    if (v.empty() || v.size() > lim.maxVersionBytes) return "bad version string";
    if (!lim.acceptedVersions.empty() &&
        std::find(lim.acceptedVersions.begin(), lim.acceptedVersions.end(), v) == lim.acceptedVersions.end())
      return "version mismatch: " + v + " is not served here";
    return {};
  }

  void onConnect(ClientId id, Connect& q, Outbox& out) {
    if (clients.count(id)) return error(out, id, "already connected");
    auto refuse = [&](std::string why) { out.push_back({id, ConnectRefused{std::move(why)}}); };
    if (auto e = checkVersion(q.version); !e.empty()) return refuse(e);
    if (auto e = checkName(q.nickname, "nickname"); !e.empty()) return refuse(e);
    // The entry is made after the checks, so a refused client leaves nothing behind and may try
    // again under the same id.
    Client& c = clients[id];
    c.version = std::move(q.version);
    c.nickname = std::move(q.nickname);
    out.push_back({id, Connected{true, lim.referee}});
    out.push_back({id, JoinedLobby{}});
  }

  // Looks in the caller's own version. An expected property matches if the room lists its key
  // among its lobby keys and holds an equal value; a key the room has but does not list counts as
  // a mismatch. An expectedMaxPlayers of 0 accepts any size.
  void onJoinRandom(ClientId id, Client& c, JoinRandom& q, Outbox& out) {
    if (c.room) return error(out, id, "already in a room");
    if (auto e = checkProperties(q.expected); !e.empty()) return error(out, id, e);
    Room* best = nullptr;
    if (auto l = lobbies.find(c.version); l != lobbies.end()) {
      for (auto& [name, rp] : l->second) {
        Room& r = *rp;
        if (!r.options.open || !r.options.visible || full(r)) continue;
        if (q.expectedMaxPlayers != 0 && r.options.maxPlayers != q.expectedMaxPlayers) continue;
        bool match = true;
        for (auto& [k, v] : q.expected) {
          const auto& keys = r.options.lobbyKeys;
          auto it = r.options.properties.find(k);
          if (std::find(keys.begin(), keys.end(), k) == keys.end() || it == r.options.properties.end() ||
              it->second != v) {
            match = false;
            break;
          }
        }
        // The map runs in order of name, so the lowest seq has to be picked by comparison: of
        // matches created 7th and 3rd, the 3rd wins.
        if (match && (!best || r.seq < best->seq)) best = &r;
      }
    }
    if (best) return join(id, c, *best, out);
    // A failure from here is reported as a failed create, not a failed random join.
    if (q.orCreate) return onCreate(id, c, *q.orCreate, out);
    out.push_back({id, JoinFailed{JoinKind::Random, "no open room matches"}});
  }

  // All checks come before the room is made, so a failure leaves the lobby unchanged. Names must
  // be unique within one version; two versions may use the same name.
  void onCreate(ClientId id, Client& c, CreateRoom& q, Outbox& out) {
    auto fail = [&](std::string why) { out.push_back({id, JoinFailed{JoinKind::Create, std::move(why)}}); };
    if (c.room) return error(out, id, "already in a room");
    if (auto e = checkName(q.name, "room name"); !e.empty()) return fail(e);
    auto& o = q.options;
    if (o.maxPlayers < 1 || o.maxPlayers > lim.maxPlayers) return fail("bad maximum of players");
    if (auto e = checkProperties(o.properties); !e.empty()) return fail(e);
    if (o.lobbyKeys.size() > lim.maxProperties) return fail("too many lobby keys");
    for (auto& k : o.lobbyKeys)
      if (k.empty() || k.size() > lim.maxKeyBytes) return fail("bad lobby key");
    if (findRoom(c.version, q.name)) return fail("room name in use");
    auto r = std::make_unique<Room>();
    r->version = c.version;
    r->name = q.name;
    r->seq = nextSeq++;
    r->options = std::move(o);
    // Only the server says a room is refereed.
    auto& props = r->options.properties;
    // Erased whatever the client sent, then set again below if the server does keep the table.
    // Members can therefore rely on this property.
    props.erase(kRefereed);
    if (auto ask = props.find(kAskReferee); lim.referee && ask != props.end() && ask->second == PropValue{kRefereeProtocol}) {
      props[kRefereed] = kRefereeProtocol;
      const std::string roomName = q.name;
      Referee::Record rec;
      // The callback and the room's name are copied into the lambda, because it lives on in the
      // referee after this request is gone.
      if (lim.onRecord) rec = [cb = lim.onRecord, roomName](const std::string& lines) { cb(roomName, lines); };
      r->referee = std::make_unique<Referee>(lim.refereeShuffle, std::move(rec));
      r->referee->setPace(lim.refereePace);
    }
    // Taken before the move, since r is empty afterwards; the room itself does not move.
    Room& room = *r;
    lobbies[c.version][q.name] = std::move(r);
    ++rooms;
    join(id, c, room, out);
  }

  void onJoinByName(ClientId id, Client& c, const JoinRoom& q, Outbox& out) {
    auto fail = [&](std::string why) { out.push_back({id, JoinFailed{JoinKind::ByName, std::move(why)}}); };
    if (c.room) return error(out, id, "already in a room");
    if (auto e = checkName(q.name, "room name"); !e.empty()) return fail(e);
    Room* r = findRoom(c.version, q.name);
    if (!r) return fail("no such room");
    // Visibility is not asked about here: a hidden room is passed over by random joins but can be
    // entered by anyone who knows its name.
    if (!r->options.open) return fail("room closed");
    if (full(*r)) return fail("room full");
    join(id, c, *r, out);
  }

  void onFlags(ClientId id, Client& c, const SetRoomFlags& q, Outbox& out) {
    if (!c.room) return error(out, id, "not in a room");
    if (c.room->master != c.number) return error(out, id, "only the master sets the room's flags");
    auto& o = c.room->options;
    // A flag missing from the request keeps its value. The event carries both flags, so members
    // need not remember the other one.
    if (q.open) o.open = *q.open;
    if (q.visible) o.visible = *q.visible;
    for (auto& m : c.room->members) out.push_back({m.client, RoomFlagsChanged{o.open, o.visible}});
  }

  void onProperties(ClientId id, Client& c, const SetMemberProperties& q, Outbox& out) {
    // Merged into a copy and checked as a whole, so many small updates cannot pass the limits
    // together and a refused one changes nothing. Keys can be added or replaced but not removed.
    Properties merged = c.properties;
    for (auto& [k, v] : q.properties) merged[k] = v;
    if (auto e = checkProperties(merged); !e.empty()) return error(out, id, e);
    c.properties = std::move(merged);
    if (!c.room) return;
    for (auto& m : c.room->members)
      if (m.client == id) m.record.properties = c.properties;
    for (auto& m : c.room->members) out.push_back({m.client, MemberPropertiesChanged{c.number, c.properties}});
  }

  // In a refereed room the table's moves are intents to the server; only
  // profiles and chat pass between members, so no member can deal, time
  // out, hand on a turn or end a game.
  void refereedSend(ClientId id, Client& c, Room& r, SendMessage& q, Outbox& out) {
    if (q.name == kIntent) {
      RefereeOut rout;
      r.referee->intent(c.number, q.args, now, rout);
      // Checked after each intent, since any of them may be the last wish for a rematch. The room
      // must be full again, and the new game seats the present members, who may differ from the
      // last ones.
      if (full(r) && r.referee->rematchWanted(numbers(r))) r.referee->start(numbers(r), now, rout);
      deliver(r, rout, out);
      return schedule(r);
    }
    // Compared letter for letter with the name the client sends, so the spelling here must match
    // the clients'.
    static const std::set<std::string> relayed = {"onProfileInfoUpdate", "onReceivedChatMessge"};
    if (!relayed.count(q.name)) return error(out, id, q.name + " is not relayed in a refereed room: the server keeps the table");
    if (q.target != Target::All && q.target != Target::Others && q.target != Target::OthersBuffered)
      return error(out, id, "a refereed room relays to all or to the others");
    return relayTo(id, c, r, q, out);
  }

  void onSend(ClientId id, Client& c, SendMessage& q, Outbox& out) {
    if (!c.room) return error(out, id, "not in a room");
    // The sizes are checked before the room's kind matters, so the referee sees only arguments
    // within the limits.
    if (auto e = checkMessage(q); !e.empty()) return error(out, id, e);
    Room& r = *c.room;
    if (r.referee) return refereedSend(id, c, r, q, out);
    relayTo(id, c, r, q, out);
  }

  // All refusals come before the payload is made, because making it moves the name and arguments
  // out of q. After that each recipient's event shares the one payload.
  void relayTo(ClientId id, const Client& c, Room& r, SendMessage& q, Outbox& out) {
    const Member* one = nullptr;
    if (q.target == Target::Member) {
      // Found in advance so that a missing member is refused; the pointer stays valid because
      // nothing below changes the list.
      for (auto& m : r.members)
        if (m.record.number == q.member) one = &m;
      if (!one) return error(out, id, "no member " + std::to_string(q.member) + " in the room");
    }
    if (q.target == Target::OthersBuffered && r.buffered.size() >= lim.maxBufferedPerRoom)
      return error(out, id, "too many buffered messages in the room");
    auto payload = std::make_shared<const MessagePayload>(MessagePayload{std::move(q.name), std::move(q.args)});
    const MessageReceived ev{c.number, payload};
    switch (q.target) {
      case Target::All:
        for (auto& m : r.members) out.push_back({m.client, ev});
        break;
      case Target::OthersBuffered:
        // Stored for those who join later, then falls through to send to the present members, so
        // that nobody gets it twice.
        r.buffered.push_back({c.number, payload});
        [[fallthrough]];
      case Target::Others:
        for (auto& m : r.members)
          if (m.client != id) out.push_back({m.client, ev});
        break;
      case Target::Master:
        for (auto& m : r.members)
          if (m.record.number == r.master) out.push_back({m.client, ev});
        break;
      case Target::Member:
        out.push_back({one->client, ev});
        break;
    }
  }
};

// Impl keeps a reference to mLimits, so it has to be created from the member and not from the
// parameter, which ends with the constructor.
Rooms::Rooms(Limits limits) : mLimits(std::move(limits)) { mImpl = std::make_unique<Impl>(mLimits); }
Rooms::~Rooms() = default;

// `from` marks where this request's events begin. The caller may pass an Outbox that already holds
// earlier, counted events, and account must not count those again.
void Rooms::handle(ClientId id, Request request, Outbox& out) {
  Impl& m = *mImpl;
  const size_t from = out.size();
  if (auto* q = std::get_if<Connect>(&request)) {
    m.onConnect(id, *q, out);
    return m.account(out, from);
  }
  // Returns without account, because onResume does its own counting around the replay.
  if (auto* q = std::get_if<Resume>(&request)) return m.onResume(id, *q, out);
  auto it = m.clients.find(id);
  if (it == m.clients.end()) return Impl::error(out, id, "not connected");
  Impl::Client& c = it->second;
  // Counted before the request is carried out and even if it is then refused: the number tells the
  // client what arrived, not what succeeded.
  if (counted(request)) ++c.got;
  std::visit(Overload{
                 [&](Resume&) {},
                 [&](EnableResume&) { c.resumable = true; },
                 [&](Ack& q) { m.onAck(c, q); },
                 [&](Connect&) {},
                 [&](JoinRandom& q) { m.onJoinRandom(id, c, q, out); },
                 [&](CreateRoom& q) { m.onCreate(id, c, q, out); },
                 [&](JoinRoom& q) { m.onJoinByName(id, c, q, out); },
                 [&](SetRoomFlags& q) { m.onFlags(id, c, q, out); },
                 [&](SetMemberProperties& q) { m.onProperties(id, c, q, out); },
                 [&](SendMessage& q) { m.onSend(id, c, q, out); },
                 [&](LeaveRoom&) {
                   if (!c.room) return Impl::error(out, id, "not in a room");
                   m.leave(id, c, out, true);
                 },
                 [&](SetSeatHold& q) {
                   // NaN and infinity are refused before std::min, where a NaN would not be cut to
                   // the maximum. The value is merely stored here and read through
                   // seatHoldSeconds.
                   if (!std::isfinite(q.seconds) || q.seconds < 0) return Impl::error(out, id, "bad seat hold");
                   c.seatHold = std::min(q.seconds, mLimits.maxSeatHoldSeconds);
                 },
                 [&](Disconnect&) {
                   m.leave(id, c, out, true);
                   out.push_back({id, Disconnected{}});
                   // Ends the life of c, so nothing after this may use it. The events already in
                   // `out` go by id, and account lets Disconnected through because the client is
                   // no longer known.
                   m.clients.erase(it);
                 },
             },
             request);
  m.account(out, from);
}

// The link is gone for good: the client leaves its room, and its token stops working.
void Rooms::drop(ClientId id, Outbox& out) {
  const size_t from = out.size();
  mImpl->depart(id, out);
  mImpl->account(out, from);
}

void Rooms::hold(ClientId id, Outbox& out) {
  const size_t from = out.size();
  mImpl->onHold(id, out);
  mImpl->account(out, from);
}

bool Rooms::isHeld(ClientId id) const {
  auto it = mImpl->clients.find(id);
  return it != mImpl->clients.end() && it->second.held;
}

// Reports how many requests have arrived, to linked clients that asked for resuming and whose
// count has changed. Three requests since the last call make one Acked. They go out without
// passing through account.
void Rooms::acks(Outbox& out) {
  for (auto& [id, c] : mImpl->clients) {
    if (!c.resumable || c.held || c.got == c.ackedGot) continue;
    c.ackedGot = c.got;
    out.push_back({id, Acked{c.got}});
  }
}

void Rooms::advance(double now, Outbox& out) {
  Impl& m = *mImpl;
  // Time cannot run backwards: an earlier value than the last is treated as the last.
  m.now = std::max(m.now, now);
  const size_t from = out.size();
  while (!m.timers.empty() && m.timers.begin()->first <= m.now) {
    // The room is taken out of the entry before schedule erases that entry. Each pass starts again
    // from the front, so a room due several times by now is ticked once for each, in order with
    // the others.
    Impl::Room& r = *m.timers.begin()->second;
    RefereeOut rout;
    r.referee->tick(m.now, rout);
    Impl::deliver(r, rout, out);
    m.schedule(r);
    // A clock that cannot move on would spin here for ever: let it stop.
    if (r.due <= m.now) {
      // The room stays and so does its referee; the next join, leave or intent calls schedule,
      // which can put it back.
      m.timers.erase({r.due, &r});
      r.due = std::numeric_limits<double>::infinity();
    }
  }
  m.account(out, from);
}

double Rooms::now() const { return mImpl->now; }

// The pointer is null for an unknown room and for one without a referee. It belongs to the room
// and ends with it, so do not hold it across calls that may remove members.
const Referee* Rooms::referee(const std::string& version, const std::string& name) const {
  const Impl::Room* r = mImpl->findRoom(version, name);
  return r ? r->referee.get() : nullptr;
}

std::string Rooms::versionRefusal(const std::string& version) const { return mImpl->checkVersion(version); }

// Looks at the token's shape and membership number; the secret is compared in onResume. True
// therefore means the membership still exists, not that a resume will succeed.
bool Rooms::knowsToken(const std::string& token) const {
  uint64_t membership = 0;
  Secret secret{};
  return parseToken(token, membership, secret) && mImpl->memberships.count(membership) != 0;
}

size_t Rooms::keptEvents(ClientId id) const {
  auto it = mImpl->clients.find(id);
  return it == mImpl->clients.end() ? 0 : it->second.kept.size();
}

bool Rooms::isConnected(ClientId id) const { return mImpl->clients.count(id) != 0; }

// No value for an unknown id, and a view with an empty room for a client still in the lobby.
std::optional<Rooms::ClientView> Rooms::client(ClientId id) const {
  auto it = mImpl->clients.find(id);
  if (it == mImpl->clients.end()) return std::nullopt;
  ClientView v{it->second.version, std::nullopt};
  if (it->second.room) v.room = it->second.room->name;
  return v;
}

// 0 for an unknown client, the default of 60 for one that has not set it.
double Rooms::seatHoldSeconds(ClientId id) const {
  auto it = mImpl->clients.find(id);
  return it == mImpl->clients.end() ? 0 : it->second.seatHold;
}

size_t Rooms::clientCount() const { return mImpl->clients.size(); }
size_t Rooms::roomCount() const { return mImpl->rooms; }

// A snapshot by value: it stays valid after the room changes or goes, but does not follow it.
std::optional<Rooms::RoomView> Rooms::room(const std::string& version, const std::string& name) const {
  const Impl::Room* r = mImpl->findRoom(version, name);
  if (!r) return std::nullopt;
  RoomView v{r->name, r->options.maxPlayers, r->options.open, r->options.visible, {}, r->master, r->buffered.size()};
  for (auto& m : r->members) v.members.push_back(m.record.number);
  return v;
}

}  // namespace zepo::room
