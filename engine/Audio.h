#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Device;

// Decoded sound: 16-bit PCM, interleaved when there is more than one channel.
struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  int channels = 1;
  std::vector<int16_t> samples;

  size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
  double seconds() const { return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0; }
};
using ClipRef = std::shared_ptr<const AudioClip>;

// The clip as the bytes of a RIFF/WAVE file (16-bit PCM).
std::vector<uint8_t> encodeWav(const AudioClip& clip);

// The sound output the device plays through. Sources are small integer ids
// handed out by Audio; a backend makes whatever it needs for one on first use.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // Starts `clip` from its beginning on `source`, cutting what it played.
  virtual void play(int source, const ClipRef& clip, float volume, bool loop) = 0;
  virtual void stop(int source) = 0;
  virtual void setVolume(int source, float volume) = 0;
  virtual bool isPlaying(int source) const = 0;
  // The overall output volume, 0 to 1.
  virtual void setMasterVolume(float volume) = 0;
  // A source is gone; the backend may reuse what it held.
  virtual void release(int source) { stop(source); }
  // False when nothing can be heard (no audio device): sounds need not be
  // made at all.
  virtual bool audible() { return true; }
};

// The headless output: it plays nothing and records what would have played.
// A clip that does not loop counts as playing for its length in device time.
class RecordingAudio : public AudioBackend {
 public:
  struct Start {
    int source;
    std::string clip;
    float volume;
    bool loop;
    double time;
  };
  struct SourceState {
    ClipRef clip;
    float volume = 1;
    bool loop = false;
    bool playing = false;
    double startedAt = 0;
  };

  explicit RecordingAudio(std::function<double()> now = {}) : mNow(std::move(now)) {}

  void play(int source, const ClipRef& clip, float volume, bool loop) override;
  void stop(int source) override;
  void setVolume(int source, float volume) override;
  bool isPlaying(int source) const override;
  void setMasterVolume(float volume) override { mMaster = volume; }

  // Every start, oldest first.
  const std::vector<Start>& starts() const { return mStarts; }
  void clear() { mStarts.clear(); }
  // The state of one source (a default one if it never played).
  SourceState source(int id) const;
  // The clip a source is sounding now, or "" when it is silent.
  std::string nowPlaying(int id) const;
  float masterVolume() const { return mMaster; }
  size_t stops() const { return mStops; }

 private:
  double now() const { return mNow ? mNow() : 0; }
  std::function<double()> mNow;
  std::vector<Start> mStarts;
  std::vector<SourceState> mSources;
  float mMaster = 1;
  size_t mStops = 0;
};

// The device's sound output. It starts with a RecordingAudio (so headless
// runs and tests need nothing); the app installs a real backend at start-up.
class Audio {
 public:
  Audio() = default;
  void setBackend(std::unique_ptr<AudioBackend> b);
  AudioBackend& backend();
  // The headless backend when it is the one in use, else null.
  RecordingAudio* recording() { return dynamic_cast<RecordingAudio*>(&backend()); }

  int newSource() { return mNextSource++; }
  void setMasterVolume(float v);
  float masterVolume() const { return mMaster; }

 private:
  friend Audio& audio(Device& d);
  friend class AudioSource;
  Device* mDevice = nullptr;
  // Sources made from this audio test it before touching it: one may be
  // destroyed after the device's audio is.
  std::shared_ptr<int> mAlive = std::make_shared<int>(0);
  std::unique_ptr<AudioBackend> mBackend;
  int mNextSource = 0;
  float mMaster = 1;
};

// The device's audio, made on first use.
Audio& audio(Device& d);

// One sound source: plays one clip at a time, with its volume and loop flag.
class AudioSource {
 public:
  explicit AudioSource(Device& d);
  ~AudioSource();
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  ClipRef clip;
  bool loop = false;

  float volume() const { return mVolume; }
  void setVolume(float v);
  // Starts `clip` from its beginning; nothing when there is no clip.
  void play();
  void stop();
  bool isPlaying() const;
  int id() const { return mId; }

 private:
  AudioBackend* backend() const;
  Audio* mAudio;
  std::weak_ptr<int> mAudioAlive;
  int mId;
  float mVolume = 1;
};

}  // namespace engine
