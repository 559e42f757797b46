/*
 * Turns clips into WAV bytes and routes sound sources to one replaceable backend per device. An
 * AudioSource takes its id from the device's Audio and forwards calls to whichever backend is in
 * use at that moment. If none is installed, the first use makes a RecordingAudio, which logs
 * starts and works out play state from device time. Audio keeps the master volume itself, so a
 * newly installed backend gets the current value.
 */
#include "engine/Audio.h"

#include <algorithm>

#include "engine/Device.h"

namespace engine {

std::vector<uint8_t> encodeWav(const AudioClip& clip) {
  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
  };
  // A channel count of 0 or less is written as mono, which keeps the byte rate and block size
  // below from becoming 0.
  const auto channels = static_cast<uint16_t>(clip.channels > 0 ? clip.channels : 1);
  const auto rate = static_cast<uint32_t>(clip.sampleRate);
  const auto dataBytes = static_cast<uint32_t>(clip.samples.size() * 2);
  out.reserve(44 + dataBytes);
  tag("RIFF");
  // This size leaves out the first 8 bytes, the tag and the size itself: 100 samples make 200 data
  // bytes, so 236 is written.
  u32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(channels);
  u32(rate);
  u32(rate * channels * 2);
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  tag("data");
  u32(dataBytes);
  for (int16_t s : clip.samples) u16(static_cast<uint16_t>(s));
  return out;
}

// --- RecordingAudio

void RecordingAudio::play(int source, const ClipRef& clip, float volume, bool loop) {
  if (source < 0) return;
  if (static_cast<size_t>(source) >= mSources.size()) mSources.resize(static_cast<size_t>(source) + 1);
  auto& s = mSources[static_cast<size_t>(source)];
  s = {clip, volume, loop, clip != nullptr, now()};
  if (clip) mStarts.push_back({source, clip->name, volume, loop, s.startedAt});
}

void RecordingAudio::stop(int source) {
  // Counted even for an unknown id, and the inherited release() lands here too, so destroyed
  // sources add to the count.
  ++mStops;
  if (source >= 0 && static_cast<size_t>(source) < mSources.size())
    mSources[static_cast<size_t>(source)].playing = false;
}

void RecordingAudio::setVolume(int source, float volume) {
  if (source < 0) return;
  if (static_cast<size_t>(source) >= mSources.size()) mSources.resize(static_cast<size_t>(source) + 1);
  mSources[static_cast<size_t>(source)].volume = volume;
}

RecordingAudio::SourceState RecordingAudio::source(int id) const {
  if (id < 0 || static_cast<size_t>(id) >= mSources.size()) return {};
  return mSources[static_cast<size_t>(id)];
}

bool RecordingAudio::isPlaying(int id) const {
  auto s = source(id);
  if (!s.playing || !s.clip) return false;
  // A one-shot ends by elapsed time alone, with its playing flag still set: a 2 s clip started at
  // 5 s reads as playing until 7 s.
  return s.loop || now() - s.startedAt < s.clip->seconds();
}

std::string RecordingAudio::nowPlaying(int id) const { return isPlaying(id) ? source(id).clip->name : ""; }

// --- Audio

void Audio::setBackend(std::unique_ptr<AudioBackend> b) {
  mBackend = std::move(b);
  if (mBackend) mBackend->setMasterVolume(mMaster);
}

AudioBackend& Audio::backend() {
  if (!mBackend) {
    std::function<double()> now;
    if (mDevice) now = [d = mDevice] { return d->time(); };
    mBackend = std::make_unique<RecordingAudio>(std::move(now));
  }
  return *mBackend;
}

void Audio::setMasterVolume(float v) {
  mMaster = std::clamp(v, 0.0f, 1.0f);
  backend().setMasterVolume(mMaster);
}

Audio& audio(Device& d) {
  auto& a = d.context<Audio>();
  // Must be set before backend() first builds its recorder, which takes its clock from this
  // device.
  a.mDevice = &d;
  return a;
}

// --- AudioSource

AudioSource::AudioSource(Device& d) : mAudio(&audio(d)), mAudioAlive(mAudio->mAlive), mId(mAudio->newSource()) {}

AudioSource::~AudioSource() {
  if (auto* b = backend()) b->release(mId);
}

AudioBackend* AudioSource::backend() const { return mAudioAlive.expired() ? nullptr : &mAudio->backend(); }

void AudioSource::setVolume(float v) {
  mVolume = std::clamp(v, 0.0f, 1.0f);
  if (auto* b = backend()) b->setVolume(mId, mVolume);
}

void AudioSource::play() {
  if (!clip) return;
  if (auto* b = backend()) b->play(mId, clip, mVolume, loop);
}

void AudioSource::stop() {
  if (auto* b = backend()) b->stop(mId);
}

bool AudioSource::isPlaying() const {
  auto* b = backend();
  return b && b->isPlaying(mId);
}

}  // namespace engine
