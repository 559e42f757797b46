/*
 * Passes the engine's sound calls on to the page's ZepoAudio object, which holds the playing
 * state. The one thing kept here is a table from clip to number: play looks the clip up, sends its
 * samples on first use, and from then on names it by that number.
 */
#include "backend/web/WebAudioOutput.h"

#include <emscripten.h>

#include <memory>
#include <unordered_map>

#include "engine/Audio.h"
#include "engine/Device.h"

// clang-format off
EM_JS(void, zepo_audio_clip, (int id, const int16_t* samples, int count, int channels, int rate), {
  ZepoAudio.clip(id, HEAP16.subarray(samples >> 1, (samples >> 1) + count), channels, rate);
});
EM_JS(void, zepo_audio_play, (int source, int clip, double volume, int loop), {
  ZepoAudio.play(source, clip, volume, loop !== 0);
});
EM_JS(void, zepo_audio_stop, (int source), { ZepoAudio.stop(source); });
EM_JS(void, zepo_audio_volume, (int source, double volume), { ZepoAudio.volume(source, volume); });
EM_JS(void, zepo_audio_master, (double volume), { ZepoAudio.master(volume); });
EM_JS(int, zepo_audio_playing, (int source), { return ZepoAudio.playing(source) ? 1 : 0; });
// clang-format on

namespace zepo::web {

namespace {

class WebAudio : public engine::AudioBackend {
 public:
  void play(int source, const engine::ClipRef& clip, float volume, bool loop) override {
    // A clip that cannot be played still silences the source, so its earlier sound does not run
    // on.
    if (!clip || clip->samples.empty() || clip->channels < 1 || clip->sampleRate <= 0) {
      stop(source);
      return;
    }
    zepo_audio_play(source, idOf(clip), volume, loop ? 1 : 0);
  }
  void stop(int source) override { zepo_audio_stop(source); }
  void setVolume(int source, float volume) override { zepo_audio_volume(source, volume); }
  bool isPlaying(int source) const override { return zepo_audio_playing(source) != 0; }
  void setMasterVolume(float volume) override { zepo_audio_master(volume); }

 private:
  // Each clip goes to the page once; it is kept alive so its address stays its own.
  int idOf(const engine::ClipRef& clip) {
    auto it = mIds.find(clip.get());
    if (it != mIds.end()) return it->second.second;
    // Entries are never removed, so size plus one is always a fresh number: the first clip gets 1,
    // the third gets 3.
    const int id = static_cast<int>(mIds.size()) + 1;
    // The page receives a view into the program's memory, and the count covers the samples of all
    // channels together.
    zepo_audio_clip(id, clip->samples.data(), static_cast<int>(clip->samples.size()), clip->channels,
                    clip->sampleRate);
    mIds[clip.get()] = {clip, id};
    return id;
  }
  std::unordered_map<const engine::AudioClip*, std::pair<engine::ClipRef, int>> mIds;
};

}  // namespace

void installWebAudio(engine::Device& d) { engine::audio(d).setBackend(std::make_unique<WebAudio>()); }

}  // namespace zepo::web
