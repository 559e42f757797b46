// A node of a cluster: creates, random joins and joins by name go through
// the directory in Redis first; a room that lives on another node gets the
// client a Redirect to that node's advertised address. Everything else is
// the single node's handling, with the directory told of each change to a
// room held here.
#include "online/net/HostPort.h"
#include "online/net/Wire.h"
#include "roomd/ServerImpl.h"

namespace zepo::roomd {

namespace wire = net::wire;

namespace {
std::chrono::steady_clock::duration seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

// Requests after which a room's entry may differ (members, flags, the room itself).
bool changesRooms(const room::Request& r) {
  return !std::holds_alternative<room::SendMessage>(r) && !std::holds_alternative<room::SetMemberProperties>(r) &&
         !std::holds_alternative<room::SetSeatHold>(r) && !std::holds_alternative<room::Connect>(r);
}
}  // namespace

bool RoomServer::Impl::startCluster(std::string& err) {
  const ClusterOptions& c = *opt.cluster;
  std::string host = opt.address;
  uint16_t port = 0;
  if (!c.advertise.empty() && !net::parseHostPort(c.advertise, host, port, err)) {
    err = "--advertise " + c.advertise + ": " + err;
    return false;
  }
  if (port == 0) port = boundPort;
  const std::string advertise = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
  // Answers run with the rooms' lock held, like every other call of the rooms.
  directory = std::make_unique<Directory>(c, advertise, [this](std::function<void()> f) {
    asio::post(ioc, [this, f = std::move(f)] {
      CoreLock l(*this);
      f();
    });
  });
  directory->setLog([this](int level, const std::string& line) { log(level, line); });
  // Our room lost its name to an older one elsewhere (Redis had forgotten
  // ours): its members are told why, and the room ends with them.
  directory->setOnLost([this](const std::string& version, const std::string& name) {
    std::vector<std::shared_ptr<Session>> members;
    for (auto& [id, s] : sessions)
      if (auto v = rooms.client(id); v && v->version == version && v->room == name) members.push_back(s);
    log(3, "room " + name + " closed: an older room on another node holds its name");
    for (auto& s : members) {
      dropClient(s->id());
      closeSession(s, wire::kCloseGoingAway, "room closed: another node holds its name");
    }
  });
  if (!directory->start(err)) {
    directory.reset();
    return false;
  }
  log(2, "node " + directory->nodeId() + " in the cluster as " + advertise);
  renewLoop();
  dirSweepLoop();
  return true;
}

void RoomServer::Impl::renewLoop() {
  // Three renewals in each time to live: one late or lost answer is no death.
  renewTimer.expires_after(seconds(opt.cluster->ttlSeconds / 3));
  renewTimer.async_wait([this](beast::error_code ec) {
    if (ec || stopping) return;
    CoreLock l(*this);
    directory->renew();
    renewLoop();
  });
}

void RoomServer::Impl::dirSweepLoop() {
  dirSweepTimer.expires_after(seconds(opt.cluster->sweepSeconds));
  dirSweepTimer.async_wait([this](beast::error_code ec) {
    if (ec || stopping) return;
    CoreLock l(*this);
    directory->sweep();
    dirSweepLoop();
  });
}

bool RoomServer::Impl::stillHere(room::ClientId id) const {
  return sessions.count(id) != 0 && rooms.isConnected(id) && held.count(id) != 0;
}

void RoomServer::Impl::route(room::ClientId id, room::Request r) {
  if (auto* q = std::get_if<room::Resume>(&r); q && !rooms.knowsToken(q->token) && !q->room.empty() &&
                                               q->room.size() <= rooms.limits().maxNameBytes &&
                                               rooms.versionRefusal(q->version).empty()) {
    // A membership of another node: its room's node, from the directory.
    held[id].busy = true;
    directory->locate(q->version, q->room, [this, id, q = *q](std::optional<Directory::Place> p) {
      if (!sessions.count(id) || !held.count(id)) return;
      if (p && p->node != directory->nodeId()) redirect(id, *p);
      else handleHere(id, q, std::nullopt);
      resume(id);
    });
    return;
  }
  const auto c = rooms.client(id);
  // Only a connected client in the lobby looks beyond this node; anything
  // else (or a name over the cap) is refused here as on a single node.
  if (!c || c->room) return handleHere(id, std::move(r), c);
  const auto nameFits = [&](const std::string& n) { return !n.empty() && n.size() <= rooms.limits().maxNameBytes; };
  const std::string version = c->version;

  if (auto* q = std::get_if<room::JoinRandom>(&r); q && q->orCreate && nameFits(q->orCreate->name)) {
    held[id].busy = true;
    directory->findOrClaim(
        version, q->expected, q->expectedMaxPlayers, q->orCreate->name, q->orCreate->options,
        [this, id, version, q = *q](Directory::FoundOrMade f, std::string error) mutable {
          if (!stillHere(id)) {
            if (f.made) directory->update(version, q.orCreate->name, 0, false, false);  // nobody came for the name
            return;
          }
          room::CreateRoom create = std::move(*q.orCreate);
          q.orCreate.reset();
          if (f.made) {
            // The directory lists the room already: it is made, not looked for again here.
            handleHere(id, create, rooms.client(id));
            if (!rooms.room(version, create.name)) directory->update(version, create.name, 0, false, false);
          } else if (f.found && f.found->node != directory->nodeId()) {
            redirect(id, *f.found);
          } else if (f.found || !error.empty()) {
            // Here, or Redis out of reach: a plain random join among this
            // node's rooms; finding none, the client makes its room as it
            // would on a server without join-or-create.
            if (!error.empty())
              log(2, "client " + std::to_string(id) + " random join from this node's rooms only: " + error);
            handleHere(id, q, rooms.client(id));
          } else {
            out.push_back({id, room::JoinFailed{room::JoinKind::Create, "room name in use"}});
            deliver();
          }
          resume(id);
        });
    return;
  }
  if (auto* q = std::get_if<room::JoinRandom>(&r)) {
    held[id].busy = true;
    directory->find(version, q->expected, q->expectedMaxPlayers,
                    [this, id, q = *q](std::optional<Directory::Place> p, std::string error) {
                      if (!stillHere(id)) return;
                      // Not found (or Redis out of reach): this node's own rooms decide.
                      if (!error.empty())
                        log(2, "client " + std::to_string(id) + " random join from this node's rooms only: " + error);
                      if (p && p->node != directory->nodeId()) redirect(id, *p);
                      else handleHere(id, q, rooms.client(id));
                      resume(id);
                    });
    return;
  }
  if (auto* q = std::get_if<room::CreateRoom>(&r); q && nameFits(q->name)) {
    held[id].busy = true;
    directory->claim(version, q->name, q->options, [this, id, version, q = *q](bool ok, std::string why) {
      if (!stillHere(id)) {
        if (ok) directory->update(version, q.name, 0, false, false);  // nobody came for the name
        return;
      }
      if (ok) {
        handleHere(id, q, rooms.client(id));
        // Refused here after all (a cap): the name goes back.
        if (!rooms.room(version, q.name)) directory->update(version, q.name, 0, false, false);
      } else {
        out.push_back({id, room::JoinFailed{room::JoinKind::Create, std::move(why)}});
        deliver();
      }
      resume(id);
    });
    return;
  }
  if (auto* q = std::get_if<room::JoinRoom>(&r); q && nameFits(q->name) && !rooms.room(version, q->name)) {
    held[id].busy = true;
    directory->locate(version, q->name, [this, id, q = *q](std::optional<Directory::Place> p) {
      if (!stillHere(id)) return;
      if (p && p->node != directory->nodeId()) redirect(id, *p);
      else handleHere(id, q, rooms.client(id));
      resume(id);
    });
    return;
  }
  handleHere(id, std::move(r), c);
}

void RoomServer::Impl::handleHere(room::ClientId id, room::Request r,
                                  const std::optional<room::Rooms::ClientView>& before) {
  const bool changes = changesRooms(r);
  rooms.advance(now(), out);
  rooms.handle(id, std::move(r), out);
  if (changes) updateDirectory(before, rooms.client(id));
  deliver();
}

void RoomServer::Impl::updateDirectory(const std::optional<room::Rooms::ClientView>& before,
                                       const std::optional<room::Rooms::ClientView>& after) {
  const auto one = [&](const room::Rooms::ClientView& v) {
    if (!v.room) return;
    const auto view = rooms.room(v.version, *v.room);
    if (view) directory->update(v.version, *v.room, view->members.size(), view->open, view->visible);
    else directory->update(v.version, *v.room, 0, false, false);
  };
  if (before) one(*before);
  if (after && (!before || after->room != before->room)) one(*after);
}

void RoomServer::Impl::redirect(room::ClientId id, const Directory::Place& p) {
  log(2, "client " + std::to_string(id) + " sent to " + p.address + " for its room");
  out.push_back({id, room::Redirect{p.address, p.room}});
  deliver();
}

void RoomServer::Impl::resume(room::ClientId id) {
  for (;;) {
    auto it = held.find(id);
    if (it == held.end()) return;
    it->second.busy = false;
    if (it->second.requests.empty()) return;
    room::Request next = std::move(it->second.requests.front());
    it->second.requests.pop_front();
    route(id, std::move(next));
    it = held.find(id);
    if (it != held.end() && it->second.busy) return;
  }
}

}  // namespace zepo::roomd
