#include "services/SoundClips.h"

namespace zepo::sound {

const std::vector<engine::ClipRef>& effects() {
  // Made once per process: about a second of sound in all, pure data.
  static const std::vector<engine::ClipRef> clips = {
      makeTap(),  makeCardFlick(), makeColourApplied(), makeLoseJingle(), makeWinJingle(),
      makeDing(), makeReverse(),   makePlusTwo(),       makeZepoCall(),
  };
  return clips;
}

const std::vector<engine::ClipRef>& music() {
  static const std::vector<engine::ClipRef> clips = {makeMusicLoop()};
  return clips;
}

}  // namespace zepo::sound
