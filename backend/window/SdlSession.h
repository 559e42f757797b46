#pragma once
#include <string>

namespace zepo::window {

// SDL, SDL_image and SDL_ttf for the life of the object. With video, the
// video subsystem is started too (which needs a display).
class SdlSession {
 public:
  explicit SdlSession(bool video);
  ~SdlSession();
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  bool ok() const { return mOk; }
  const std::string& error() const { return mError; }

 private:
  bool mOk = false;
  bool mVideo = false;
  std::string mError;
};

}  // namespace zepo::window
