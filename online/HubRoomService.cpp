#include "online/HubRoomService.h"

#include <algorithm>
#include <vector>

#include "online/RoomServiceFactory.h"

namespace zepo {

namespace {
constexpr double kEps = 1e-6;
}  // namespace

// The hub clients living on one device, pumped at the end of its frames.
struct HubLink {
  std::vector<HubRoomService*> clients;
  // Devices made at different moments have different clocks: each keeps the
  // hub's time as its own plus this, fixed when its first client was made.
  bool synced = false;
  double offset = 0;
  std::shared_ptr<RoomHub> hub;  // the one installOn() made the default here

  // Shared, so a client that outlives the device's context (torn down in
  // any order) still finds its list.
  struct Slot {
    std::shared_ptr<HubLink> link;
  };
  static std::shared_ptr<HubLink> of(engine::Device& d) {
    auto& slot = d.context<Slot>();
    if (!slot.link) {
      slot.link = std::make_shared<HubLink>();
      d.onFrameEnd([link = slot.link] { link->frameEnd(); });
    }
    return slot.link;
  }
  void frameEnd() {
    // Listeners may make or end clients; walk a copy and skip the ended.
    const auto snapshot = clients;
    for (auto* c : snapshot)
      if (std::find(clients.begin(), clients.end(), c) != clients.end()) c->deliverDue();
  }
};

RoomHub::RoomHub(double latencySeconds, room::Limits limits) : mLatency(latencySeconds), mRooms(std::move(limits)) {}

std::unique_ptr<HubRoomService> RoomHub::client(engine::Device& d) {
  return std::make_unique<HubRoomService>(shared_from_this(), d);
}

void RoomHub::installOn(engine::Device& d) {
  HubLink::of(d)->hub = shared_from_this();
  std::weak_ptr<RoomHub> weak = shared_from_this();
  RoomServiceFactory::of(d).make = [weak](engine::Device& dev) -> std::unique_ptr<RoomService> {
    if (auto h = weak.lock()) return h->client(dev);
    return std::make_unique<OfflineRoomService>();
  };
}

room::ClientId RoomHub::open(HubRoomService* endpoint) {
  if (auto cut = mCutUntil.find(endpoint); cut != mCutUntil.end()) {
    if (endpoint->hubTime() < cut->second - kEps) return 0;
    mCutUntil.erase(cut);
  }
  const room::ClientId id = mNextId++;
  mEndpoints[id] = endpoint;
  mLastHeard[id] = mNow;
  return id;
}

void RoomHub::close(room::ClientId id, double at) {
  mLastHeard.erase(id);
  if (mEndpoints.erase(id) == 0) return;
  // Behind the requests it sent before: a Disconnect on its way still ends it first.
  mPending.push_back({at + mLatency, mSeq++, id, std::nullopt});
}

void RoomHub::cutLink(room::ClientId id, double seconds) {
  auto e = mEndpoints.find(id);
  if (e == mEndpoints.end()) return;
  HubRoomService* endpoint = e->second;
  mCutUntil[endpoint] = mNow + seconds;
  // In flight both ways: gone, as on a cut TCP link.
  std::erase_if(mPending, [&](const Pending& p) { return p.client == id; });
  endpoint->loseInFlight();
  endpoint->sever("the link was cut", false);
  mEndpoints.erase(e);
  mLastHeard.erase(id);
  // The server learns of it a latency later.
  mPending.push_back({mNow + mLatency, mSeq++, id, std::nullopt, true});
}

void RoomHub::submit(room::ClientId id, room::Request r, double sentAt) {
  if (!mEndpoints.count(id)) return;  // its link is down
  if (loseRequest && loseRequest(id, r)) return;
  mPending.push_back({sentAt + mLatency, mSeq++, id, std::move(r)});
}

void RoomHub::pump(double now) {
  mNow = std::max(mNow, now);
  dropSilent(now);
  while (true) {
    // Earliest due first, then in sending order.
    auto it = std::min_element(mPending.begin(), mPending.end(), [](const Pending& a, const Pending& b) {
      return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    if (it == mPending.end() || it->due > now + kEps) {
      mOut.clear();
      mRooms.advance(now, mOut);
      return route(now);
    }
    Pending p = std::move(*it);
    mPending.erase(it);
    mOut.clear();
    // Refereed tables play what fell due before this request came.
    mRooms.advance(p.due, mOut);
    route(p.due);
    mOut.clear();
    if (p.request) {
      mRooms.handle(p.client, std::move(*p.request), mOut);
    } else if (p.lost) {
      mRooms.hold(p.client, mOut);
      if (mRooms.isHeld(p.client)) mHeldUntil[p.client] = p.due + mRooms.seatHoldSeconds(p.client);
    } else {
      mRooms.drop(p.client, mOut);
    }
    route(p.due);
  }
  if (now + kEps >= mNextAck) {
    mNextAck = now + 1;
    mOut.clear();
    mRooms.acks(mOut);
    route(now);
  }
}

void RoomHub::route(double due) {
  for (auto& d : mOut) {
    auto e = mEndpoints.find(d.to);
    if (e == mEndpoints.end() || (loseEvent && loseEvent(d.to, d.event))) continue;
    if (auto* c = std::get_if<room::Connected>(&d.event)) c->joinOrCreate = joinOrCreate;
    e->second->enqueue(std::move(d.event), due + mLatency);
  }
}

void RoomHub::dropSilent(double now) {
  std::vector<room::ClientId> silent;
  for (auto& [id, endpoint] : mEndpoints) {
    auto heard = mLastHeard.find(id);
    if (heard != mLastHeard.end() && mRooms.isConnected(id) && now - heard->second > mRooms.seatHoldSeconds(id) + kEps)
      silent.push_back(id);
  }
  for (auto id : silent) {
    mEndpoints[id]->sever("silent for longer than the seat is held");
    mEndpoints.erase(id);
    mLastHeard.erase(id);
    mOut.clear();
    mRooms.drop(id, mOut);
    route(now);
  }
  // Held members whose hold ran out, or who came back (then no longer held).
  for (auto it = mHeldUntil.begin(); it != mHeldUntil.end();) {
    if (!mRooms.isHeld(it->first)) {
      it = mHeldUntil.erase(it);
    } else if (now > it->second + kEps) {
      mOut.clear();
      mRooms.drop(it->first, mOut);
      route(now);
      it = mHeldUntil.erase(it);
    } else {
      ++it;
    }
  }
}

HubRoomService::HubRoomService(std::shared_ptr<RoomHub> hub, engine::Device& d)
    : mHub(std::move(hub)), mDevice(d), mLink(HubLink::of(d)) {
  mLink->clients.push_back(this);
  if (!mLink->synced) {
    mLink->synced = true;
    mLink->offset = mHub->now() - d.time();
  }
}

double HubRoomService::hubTime() const { return mDevice.time() + mLink->offset; }

HubRoomService::~HubRoomService() {
  std::erase(mLink->clients, this);
  // The hub's own time: the device may be half torn down already.
  if (mId) mHub->close(mId, mHub->now());
  mHub->forget(this);
}

void HubRoomService::connect(const std::string& version, const std::string& nickname) {
  if (isActive()) return;
  mInbox.clear();
  mId = mHub->open(this);
  RoomClient::connect(version, nickname);
}

void HubRoomService::post(room::Request request) {
  if (mId) mHub->submit(mId, std::move(request), hubTime());
}

bool HubRoomService::reopenTransport() {
  const room::ClientId id = mHub->open(this);
  if (!id) return false;
  mId = id;
  mInbox.clear();
  return true;
}

void HubRoomService::closeTransport() {
  if (!mId) return;
  mHub->close(mId, hubTime());
  mId = 0;
}

void HubRoomService::cutLink(double seconds) {
  if (mId) mHub->cutLink(mId, seconds);
}

void HubRoomService::deliverDue() {
  // A device that was not stepped for a while (paused, or left idle by a
  // test) catches up: the hub's time never runs backwards for it.
  if (hubTime() < mHub->now()) mLink->offset += mHub->now() - hubTime();
  const double now = hubTime();
  tick(now);
  if (mSevered) {
    const std::string cause = std::move(*mSevered);
    mSevered.reset();
    mId = 0;
    mInbox.clear();
    transportLost(cause, mSeveredFinal);
    return;
  }
  if (mId) mHub->heard(mId, now);
  mHub->pump(now);
  while (!mInbox.empty() && mInbox.front().due <= now + kEps) {
    room::Event e = std::move(mInbox.front().event);
    mInbox.pop_front();
    receive(e);
  }
}

}  // namespace zepo
