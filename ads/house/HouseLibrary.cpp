/*
 * Turns a catalogue address and a unit id into a unit whose picture lies in the device's
 * PictureCache. load() chains withCatalogue and withPicture, which work alike: an entry per
 * address goes from Idle through Loading to Ready, and callers arriving during a download queue in
 * its waiting list. Pictures are fetched and decoded on a worker, while entries, cache and
 * callbacks are handled on the main loop. The chained callbacks carry no result, so each step
 * reads the entry's state and error.
 */
#include "ads/house/HouseLibrary.h"

#include <optional>

#include "ads/house/HouseOverlay.h"
#include "engine/PictureCache.h"
#include "social/PictureDecoder.h"
#include "social/PictureHeader.h"
#include "net/Http.h"
#include "net/MainQueue.h"
#include "net/Workers.h"

namespace zepo {

namespace {

// Carries the worker's result to the main loop; without a picture, error holds the reason.
struct DecodedPicture {
  std::optional<Picture> picture;
  std::string error;
};

// Worker thread: download within the cap, check the header's size before
// decoding, and the decoded size again after.
DecodedPicture fetchPicture(const std::string& url, const std::atomic<bool>& stop) {
  DecodedPicture out;
  net::HttpRequest req = net::HttpRequest::get(url);
  req.maxBytes = kMaxPictureBytes;
  // The stop flag is passed on so that a running download can be cut short.
  net::HttpResponse res = net::perform(req, &stop);
  if (!res.ok()) {
    out.error = res.error;
    return out;
  }
  // The header's size decides before any pixel memory is taken.
  const auto size = readPictureSize(res.body, &out.error);
  if (!size) return out;
  out.picture = decodePicture(res.body, &out.error);
  // Runs after a failed decode as well as a good one.
  endPictureDecoding();
  if (out.picture && (out.picture->width != size->width || out.picture->height != size->height)) {
    out.picture.reset();
    out.error = "picture does not match its header";
  }
  return out;
}

}  // namespace

// Storing, finding and HouseLoad.sprite must all use this one name, or a cached picture would not
// be found.
std::string housePictureName(const std::string& url) { return "ad:" + url; }

HouseLibrary& houseLibrary(engine::Device& d) { return d.context<HouseLibrary>(); }

void HouseLibrary::load(engine::Device& d, const std::string& catalogueUrl, const std::string& unitId,
                        std::function<void(HouseLoad)> done) {
  // Even an immediate failure is posted, which keeps the promise that done never runs inside
  // load().
  auto fail = [&d, done](std::string why) {
    net::mainQueue(d).post([done, why = std::move(why)] {
      HouseLoad r;
      r.error = why;
      done(std::move(r));
    });
  };
  if (catalogueUrl.empty()) return fail("no catalogue address");
  if (!isWebAddress(catalogueUrl)) return fail("catalogue address is not http or https");
  // The overlay asks for frames while downloads run, so a sleeping window
  // still gets their answers.
  HouseOverlay::of(d);
  engine::Device* dev = &d;
  withCatalogue(d, catalogueUrl, [this, dev, catalogueUrl, unitId, done] {
    Catalogue& c = mCatalogues[catalogueUrl];
    HouseLoad r;
    if (c.state != State::Ready) {
      r.error = c.error;
      return done(std::move(r));
    }
    auto it = c.catalogue.units.find(unitId);
    if (it == c.catalogue.units.end()) {
      r.error = "no unit \"" + unitId + "\" in the catalogue";
      return done(std::move(r));
    }
    // A copy, because the picture may arrive much later and the callback then needs the unit
    // without going back to the catalogue.
    const HouseUnit unit = it->second;
    withPicture(*dev, unit.picture, [this, unit, done] {
      PictureEntry& p = mPictures[unit.picture];
      HouseLoad r;
      // The unit is filled in even when the picture failed, so callers must test ok, not the unit.
      r.unit = unit;
      if (p.state == State::Ready) {
        r.ok = true;
        r.sprite = housePictureName(unit.picture);
      } else {
        r.error = p.error;
      }
      done(std::move(r));
    });
  });
}

void HouseLibrary::withCatalogue(engine::Device& d, const std::string& url, std::function<void()> then) {
  Catalogue& c = mCatalogues[url];
  if (c.state == State::Ready) {
    // Posted because this can still be inside load(). It also lets withPicture call straight
    // through when the picture is cached.
    net::mainQueue(d).post(std::move(then));
    return;
  }
  // Queue first, then look at the state: three requests during one download give one fetch and
  // three callbacks.
  c.waiting.push_back(std::move(then));
  if (c.state == State::Loading) return;
  c.state = State::Loading;
  ++mInFlight;
  net::HttpRequest req = net::HttpRequest::get(url);
  req.maxBytes = kMaxCatalogueBytes;
  engine::Device* dev = &d;
  net::fetch(d, std::move(req), [this, dev, url](net::HttpResponse res) {
    --mInFlight;
    Catalogue& c = mCatalogues[url];
    std::string error, problems;
    std::optional<HouseCatalogue> cat;
    if (res.ok())
      cat = parseCatalogue(res.body, url, &error, &problems);
    else
      error = res.error;
    if (cat) {
      c.state = State::Ready;
      c.catalogue = std::move(*cat);
      if (!problems.empty()) dev->log().debug("ads: catalogue " + url + " skips " + problems);
    } else {
      // Back to Idle so that the next request tries again; the error stays for the callbacks about
      // to run.
      c.state = State::Idle;
      c.error = "catalogue: " + error;
      dev->log().debug("ads: catalogue " + url + " not read: " + error);
    }
    // The list is moved out and the state settled first, since a callback may ask for the same
    // address again and add to c.waiting during the loop.
    auto waiting = std::move(c.waiting);
    c.waiting.clear();
    for (auto& w : waiting) w();
  });
}

void HouseLibrary::withPicture(engine::Device& d, const std::string& url, std::function<void()> then) {
  PictureEntry& p = mPictures[url];
  // Ready alone is not enough, because the cache may have dropped the picture since; it is then
  // downloaded again.
  if (p.state == State::Ready && d.context<PictureCache>().find(housePictureName(url))) {
    then();  // already on the main loop, inside a delivered callback
    return;
  }
  if (p.state == State::Ready) p.state = State::Idle;  // the cache lost it
  p.waiting.push_back(std::move(then));
  if (p.state == State::Loading) return;
  p.state = State::Loading;
  ++mInFlight;
  engine::Device* dev = &d;
  net::workers(d).run<DecodedPicture>(
      d, [url](const std::atomic<bool>& stop) { return fetchPicture(url, stop); },
      [this, dev, url](DecodedPicture r) {
        --mInFlight;
        PictureEntry& p = mPictures[url];
        if (r.picture) {
          // The picture goes into the cache before the callbacks run, as they hand out its name
          // for showing.
          dev->context<PictureCache>().put(housePictureName(url), std::move(*r.picture));
          p.state = State::Ready;
        } else {
          p.state = State::Idle;
          p.error = "picture: " + r.error;
          dev->log().debug("ads: picture " + url + " not used: " + r.error);
        }
        auto waiting = std::move(p.waiting);
        p.waiting.clear();
        for (auto& w : waiting) w();
      });
}

}  // namespace zepo
