#pragma once
#include <functional>
#include <string>

namespace zepo {

// How a placement's show ended, as the video network reports it.
enum class ShowResult : int { Failed = 0, Skipped = 1, Finished = 2 };

// The video ad network's SDK: placements by name ("video",
// "rewardedVideo"), preloaded by the SDK itself once initialised.
class VideoAdNetwork {
 public:
  virtual ~VideoAdNetwork() = default;
  virtual void initialize(const std::string& gameId) = 0;
  virtual bool isReady(const std::string& placement) = 0;
  // `done`, when given, is told the result on the main loop.
  virtual void show(const std::string& placement, std::function<void(ShowResult)> done = {}) = 0;
};

}  // namespace zepo
