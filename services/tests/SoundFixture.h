#pragma once
#include <gtest/gtest.h>

#include "data/PreferenceManager.h"
#include "data/tests/TempDir.h"
#include "engine/Audio.h"
#include "engine/Device.h"
#include "engine/HeadlessDriver.h"
#include "services/SoundManager.h"

namespace zepo::test {

// A device with its own preference store, the headless audio output and a
// sound manager on "SoundMgr".
struct SoundFixture : ::testing::Test {
  TempDir dir;
  engine::Device d;
  engine::HeadlessDriver drv{d};
  SoundManager* mgr = nullptr;

  SoundFixture() {
    d.settings().set("data-dir", dir.path());
    openPreferences(d);
    mgr = makeSoundManager(d);
  }
  engine::RecordingAudio& rec() { return *engine::audio(d).recording(); }
  std::string playing(const std::unique_ptr<engine::AudioSource>& src) { return rec().nowPlaying(src->id()); }
  size_t startsOn(const std::unique_ptr<engine::AudioSource>& src) {
    size_t n = 0;
    for (auto& s : rec().starts()) n += s.source == src->id();
    return n;
  }
};

}  // namespace zepo::test
