#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/Device.h"

namespace zepo {

struct PictureLoad {
  bool done = false;
  bool ok = false;
  std::string sprite;  // the picture's name in the PictureCache
  std::string error;
};

// The cache name of the picture downloaded from `url`.
std::string downloadedSpriteName(const std::string& url);

// Downloads and decodes `url` on a worker thread; on the main loop the
// picture goes into the device's PictureCache and the load is done.
std::shared_ptr<PictureLoad> loadPicture(engine::Device& d, const std::string& url);

}  // namespace zepo
