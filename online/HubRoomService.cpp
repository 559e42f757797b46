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
  bool hooked = false;
  std::shared_ptr<RoomHub> hub;  // the one installOn() made the default here

  static HubLink& of(engine::Device& d) {
    auto& link = d.context<HubLink>();
    if (!link.hooked) {
      link.hooked = true;
      d.onFrameEnd([&link, &d] { link.frameEnd(d.time()); });
    }
    return link;
  }
  void frameEnd(double now) {
    // Listeners may make or end clients; walk a copy and skip the ended.
    const auto snapshot = clients;
    for (auto* c : snapshot)
      if (std::find(clients.begin(), clients.end(), c) != clients.end()) c->deliverDue(now);
  }
};

RoomHub::RoomHub(double latencySeconds, room::Limits limits) : mLatency(latencySeconds), mRooms(std::move(limits)) {}

std::unique_ptr<HubRoomService> RoomHub::client(engine::Device& d) {
  return std::make_unique<HubRoomService>(shared_from_this(), d);
}

void RoomHub::installOn(engine::Device& d) {
  HubLink::of(d).hub = shared_from_this();
  std::weak_ptr<RoomHub> weak = shared_from_this();
  RoomServiceFactory::of(d).make = [weak](engine::Device& dev) -> std::unique_ptr<RoomService> {
    if (auto h = weak.lock()) return h->client(dev);
    return std::make_unique<OfflineRoomService>();
  };
}

room::ClientId RoomHub::open(HubRoomService* endpoint) {
  const room::ClientId id = mNextId++;
  mEndpoints[id] = endpoint;
  return id;
}

void RoomHub::close(room::ClientId id, double at) {
  if (mEndpoints.erase(id) == 0) return;
  // Behind the requests it sent before: a Disconnect on its way still ends it first.
  mPending.push_back({at + mLatency, mSeq++, id, std::nullopt});
}

void RoomHub::submit(room::ClientId id, room::Request r, double sentAt) {
  mPending.push_back({sentAt + mLatency, mSeq++, id, std::move(r)});
}

void RoomHub::pump(double now) {
  while (true) {
    // Earliest due first, then in sending order.
    auto it = std::min_element(mPending.begin(), mPending.end(), [](const Pending& a, const Pending& b) {
      return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    if (it == mPending.end()) return;
    if (it->due > now + kEps) return;
    Pending p = std::move(*it);
    mPending.erase(it);
    mOut.clear();
    if (p.request)
      mRooms.handle(p.client, std::move(*p.request), mOut);
    else
      mRooms.drop(p.client, mOut);
    for (auto& d : mOut) {
      auto e = mEndpoints.find(d.to);
      if (e != mEndpoints.end()) e->second->enqueue(std::move(d.event), p.due + mLatency);
    }
  }
}

HubRoomService::HubRoomService(std::shared_ptr<RoomHub> hub, engine::Device& d)
    : mHub(std::move(hub)), mDevice(d), mLink(&HubLink::of(d)) {
  mLink->clients.push_back(this);
}

HubRoomService::~HubRoomService() {
  std::erase(mLink->clients, this);
  if (mId) mHub->close(mId, mDevice.time());
}

void HubRoomService::connect(const std::string& version, const std::string& nickname) {
  if (isActive()) return;
  mInbox.clear();
  mId = mHub->open(this);
  RoomClient::connect(version, nickname);
}

void HubRoomService::post(room::Request request) {
  if (mId) mHub->submit(mId, std::move(request), mDevice.time());
}

void HubRoomService::closeTransport() {
  if (!mId) return;
  mHub->close(mId, mDevice.time());
  mId = 0;
}

void HubRoomService::deliverDue(double now) {
  mHub->pump(now);
  while (!mInbox.empty() && mInbox.front().due <= now + kEps) {
    room::Event e = std::move(mInbox.front().event);
    mInbox.pop_front();
    receive(e);
  }
}

}  // namespace zepo
