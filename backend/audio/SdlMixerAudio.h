#pragma once
#include <functional>
#include <string>
#include <unordered_map>

#include "engine/Audio.h"

struct Mix_Chunk;

namespace engine {
class Device;
}

namespace zepo::audio {

// Sound through SDL2_mixer: one mixer channel per source. The audio device
// opens on the first sound; when there is none (no sound card, no server),
// the output stays silent for the run and says so once in the debug log;
// the audio libraries' own complaints are kept off stderr.
class SdlMixerAudio : public engine::AudioBackend {
 public:
  using LogFn = std::function<void(const std::string&)>;
  explicit SdlMixerAudio(LogFn log);
  ~SdlMixerAudio() override;
  SdlMixerAudio(const SdlMixerAudio&) = delete;
  SdlMixerAudio& operator=(const SdlMixerAudio&) = delete;

  void play(int source, const engine::ClipRef& clip, float volume, bool loop) override;
  void stop(int source) override;
  void setVolume(int source, float volume) override;
  bool isPlaying(int source) const override;
  void setMasterVolume(float volume) override;
  // Opens the device when it is not yet open.
  bool audible() override { return ensureOpen(); }

  enum class State { Closed, Open, Silent };
  State state() const { return mState; }

 private:
  bool ensureOpen();
  int channelFor(int source);
  Mix_Chunk* chunkFor(const engine::ClipRef& clip);

  struct Cached {
    engine::ClipRef clip;  // keeps the key's address valid
    Mix_Chunk* chunk;
  };
  LogFn mLog;
  State mState = State::Closed;
  bool mInitedSdlAudio = false;
  float mMaster = 1;
  int mChannelCount = 0;
  std::unordered_map<int, int> mChannels;  // source -> mixer channel
  std::unordered_map<const engine::AudioClip*, Cached> mChunks;
};

// Makes the device play through SDL2_mixer from now on.
void installSdlMixer(engine::Device& d);

}  // namespace zepo::audio
