/*
 * Plays clips through SDL2_mixer, giving each source a mixer channel of its own and converting
 * each clip once into a cached chunk. The first play (or audible()) opens the device through
 * ensureOpen, which moves mState from Closed to Open or Silent. The calls that act on a channel do
 * nothing unless the state is Open. The master volume is remembered in any state and applied at
 * opening.
 */
#include "backend/audio/SdlMixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#ifdef ZEPO_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include "engine/Device.h"

namespace zepo::audio {

namespace {
// MIX_MAX_VOLUME is 128, so 0.5 gives 64 and 0.3 gives 38 (38.4 rounded); values outside 0..1 are
// clamped first.
int mixVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

#ifdef ZEPO_HAVE_ALSA
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

// ALSA writes its own lines to stderr when it finds no card; whether sound
// works is said once in the debug log instead.
void silenceAudioLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
#ifdef ZEPO_HAVE_ALSA
    snd_lib_error_set_handler(quietAlsa);
#endif
  });
}
}  // namespace

SdlMixerAudio::SdlMixerAudio(LogFn log) : mLog(std::move(log)) {}

SdlMixerAudio::~SdlMixerAudio() {
  // Channels are halted before their chunks are freed, and the chunks go while the mixer is still
  // open.
  if (mState == State::Open) {
    Mix_HaltChannel(-1);
    for (auto& [clip, c] : mChunks) Mix_FreeChunk(c.chunk);
    Mix_CloseAudio();
  }
  if (mInitedSdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlMixerAudio::ensureOpen() {
  // Silent is final: a failed open is not tried again, which also keeps the log to one line.
  if (mState != State::Closed) return mState == State::Open;
  auto silent = [this](const std::string& why) {
    mState = State::Silent;
    if (mLog) mLog("SdlMixerAudio: no audio device (" + why + "), playing silently");
    return false;
  };
  silenceAudioLibraries();
  // Audio that someone else started is left running; the flag makes the destructor quit only what
  // was started here, even when Mix_OpenAudio fails below.
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return silent(SDL_GetError());
    mInitedSdlAudio = true;
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) return silent(Mix_GetError());
  mState = State::Open;
  Mix_MasterVolume(mixVolume(mMaster));
  return true;
}

int SdlMixerAudio::channelFor(int source) {
  auto it = mChannels.find(source);
  if (it != mChannels.end()) return it->second;
  // Channels are numbered in order of first use and kept: if source 7 plays first and then source
  // 3, they get 0 and 1.
  const int ch = mChannelCount++;
  Mix_AllocateChannels(mChannelCount);
  mChannels[source] = ch;
  return ch;
}

Mix_Chunk* SdlMixerAudio::chunkFor(const engine::ClipRef& clip) {
  auto it = mChunks.find(clip.get());
  if (it != mChunks.end()) return it->second.chunk;
  // Loading through a WAV image lets the mixer convert to the device's format.
  const auto wav = engine::encodeWav(*clip);
  SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
  // The 1 hands `rw` to the mixer, which closes it on failure too. `wav` need only live until the
  // load returns.
  Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
  if (!chunk) {
    if (mLog) mLog("SdlMixerAudio: cannot load " + clip->name + ": " + Mix_GetError());
    return nullptr;
  }
  mChunks[clip.get()] = {clip, chunk};
  return chunk;
}

void SdlMixerAudio::play(int source, const engine::ClipRef& clip, float volume, bool loop) {
  if (!clip || !ensureOpen()) return;
  Mix_Chunk* chunk = chunkFor(clip);
  if (!chunk) return;
  const int ch = channelFor(source);
  Mix_HaltChannel(ch);  // a source plays one clip at a time
  Mix_Volume(ch, mixVolume(volume));
  // -1 repeats without end, 0 plays the clip once.
  if (Mix_PlayChannel(ch, chunk, loop ? -1 : 0) < 0 && mLog)
    mLog("SdlMixerAudio: cannot play " + clip->name + ": " + Mix_GetError());
}

void SdlMixerAudio::stop(int source) {
  if (mState != State::Open) return;
  auto it = mChannels.find(source);
  if (it != mChannels.end()) Mix_HaltChannel(it->second);
}

void SdlMixerAudio::setVolume(int source, float volume) {
  if (mState != State::Open) return;
  auto it = mChannels.find(source);
  if (it != mChannels.end()) Mix_Volume(it->second, mixVolume(volume));
}

bool SdlMixerAudio::isPlaying(int source) const {
  if (mState != State::Open) return false;
  auto it = mChannels.find(source);
  return it != mChannels.end() && Mix_Playing(it->second) != 0;
}

void SdlMixerAudio::setMasterVolume(float volume) {
  mMaster = std::clamp(volume, 0.0f, 1.0f);
  if (mState == State::Open) Mix_MasterVolume(mixVolume(mMaster));
}

void installSdlMixer(engine::Device& d) {
  engine::audio(d).setBackend(std::make_unique<SdlMixerAudio>([&d](const std::string& l) { d.log().debug(l); }));
}

}  // namespace zepo::audio
