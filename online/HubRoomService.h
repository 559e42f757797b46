#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/Device.h"
#include "online/RoomClient.h"
#include "online/room/Rooms.h"

namespace zepo {

class HubRoomService;
struct HubLink;

// The room semantics in process, on the simulated clock: one hub shared by
// every device of a test, each device's tables reaching it through a
// HubRoomService. Every request reaches the hub, and every event reaches
// its client, exactly `latency` seconds after it was sent, at the end of
// the frame in which that time falls.
class RoomHub : public std::enable_shared_from_this<RoomHub> {
 public:
  explicit RoomHub(double latencySeconds = 0.05, room::Limits limits = {});
  void setLatency(double seconds) { mLatency = seconds; }
  double latency() const { return mLatency; }
  room::Rooms& rooms() { return mRooms; }

  // A client for a table on `d`; the factory of that device can hand these out.
  std::unique_ptr<HubRoomService> client(engine::Device& d);
  // Makes every table on `d` reach this hub.
  void installOn(engine::Device& d);

  // --- used by the clients
  // 0 while the endpoint's link is cut.
  room::ClientId open(HubRoomService* endpoint);
  // The endpoint is gone at time `at`: its seat is dropped `latency` later.
  void close(room::ClientId id, double at);
  // The endpoint object is destroyed: a cut of its link ends with it, or a
  // new endpoint at the same address would find its link cut.
  void forget(HubRoomService* endpoint) { mCutUntil.erase(endpoint); }
  void submit(room::ClientId id, room::Request r, double sentAt);
  // The client's device ran a frame at `now`: it is not silent.
  void heard(room::ClientId id, double now) { mLastHeard[id] = now; }
  // Runs every request due by `now` (the hub's time), and lets go of the
  // seats of clients silent for longer than their seat hold.
  void pump(double now);
  double now() const { return mNow; }
  // Tests: the link of `id` is down for `seconds` of hub time from now.
  // Whatever is in flight both ways is lost, the member is held, and the
  // client's attempts to come back fail until the cut ends.
  void cutLink(room::ClientId id, double seconds);
  // Tests: a request or an event for which this says true is lost on the way.
  std::function<bool(room::ClientId from, const room::Request&)> loseRequest;
  std::function<bool(room::ClientId to, const room::Event&)> loseEvent;
  // Tests: false, the hub stands for a server from before join-or-create
  // (its clients then make a room after a random join that found none).
  bool joinOrCreate = true;

 private:
  struct Pending {
    double due;
    uint64_t seq;
    room::ClientId client;
    std::optional<room::Request> request;  // none: the connection dropped
    bool lost = false;                      // dropped by a cut link: held, not gone
  };
  double mLatency;
  double mNow = 0;
  room::Rooms mRooms;
  std::deque<Pending> mPending;
  void dropSilent(double now);
  void route(double due);
  std::unordered_map<room::ClientId, HubRoomService*> mEndpoints;
  std::unordered_map<room::ClientId, double> mLastHeard;
  room::ClientId mNextId = 1;
  uint64_t mSeq = 0;
  room::Outbox mOut;
  std::unordered_map<HubRoomService*, double> mCutUntil;
  std::unordered_map<room::ClientId, double> mHeldUntil;  // held members and when their hold ends
  double mNextAck = 0;
};

class HubRoomService : public RoomClient {
 public:
  HubRoomService(std::shared_ptr<RoomHub> hub, engine::Device& d);
  ~HubRoomService() override;
  void connect(const std::string& version, const std::string& nickname) override;

  // --- the hub's side
  void enqueue(room::Event e, double due) { mInbox.push_back({due, std::move(e)}); }
  // The hub let this client's seat go; it learns so when its device runs again.
  // `final`: the seat is gone too (a cut link is not final).
  void sever(std::string cause, bool final = true) {
    mSevered = std::move(cause);
    mSeveredFinal = final;
  }
  // A cut link: what was on its way to this client is lost.
  void loseInFlight() { mInbox.clear(); }
  void deliverDue();
  // This device's time on the hub's clock.
  double hubTime() const;
  room::ClientId clientId() const { return mId; }
  // Tests: this client's link is down for `seconds` of hub time from now.
  void cutLink(double seconds);

 protected:
  void post(room::Request request) override;
  void closeTransport() override;
  bool canReopen() const override { return true; }
  bool reopenTransport() override;

 private:
  struct Incoming {
    double due;
    room::Event event;
  };
  std::shared_ptr<RoomHub> mHub;
  engine::Device& mDevice;
  std::shared_ptr<HubLink> mLink;  // the device's hub clients
  room::ClientId mId = 0;
  std::deque<Incoming> mInbox;
  std::optional<std::string> mSevered;
  bool mSeveredFinal = true;
};

}  // namespace zepo
