#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ads/house/HouseCatalogue.h"
#include "engine/Device.h"

namespace zepo {

// A unit ready to show: its catalogue entry and its picture's name in the
// device's PictureCache.
struct HouseLoad {
  bool ok = false;
  HouseUnit unit;
  std::string sprite;
  std::string error;
};

// Downloads house catalogues and their pictures through the HTTP layer,
// once each per run while they load well (a failure is tried again on the
// next request). Per device: `houseLibrary(d)`.
class HouseLibrary {
 public:
  // Loads unit `unitId` of the catalogue at `catalogueUrl` with its picture.
  // `done` runs on the main loop, never inside this call. Without an
  // address it fails at once, without any network.
  void load(engine::Device& d, const std::string& catalogueUrl, const std::string& unitId,
            std::function<void(HouseLoad)> done);
  // Downloads under way.
  int inFlight() const { return mInFlight; }

 private:
  enum class State { Idle, Loading, Ready };
  struct Catalogue {
    State state = State::Idle;
    HouseCatalogue catalogue;
    std::string error;
    std::vector<std::function<void()>> waiting;
  };
  struct PictureEntry {
    State state = State::Idle;
    std::string error;
    std::vector<std::function<void()>> waiting;
  };
  void withCatalogue(engine::Device& d, const std::string& url, std::function<void()> then);
  void withPicture(engine::Device& d, const std::string& url, std::function<void()> then);

  std::map<std::string, Catalogue> mCatalogues;
  std::map<std::string, PictureEntry> mPictures;
  int mInFlight = 0;
};

HouseLibrary& houseLibrary(engine::Device& d);
// The PictureCache name of a house picture.
std::string housePictureName(const std::string& url);

}  // namespace zepo
