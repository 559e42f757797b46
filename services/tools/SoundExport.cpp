// Writes the game's built-in sounds as WAV files, to listen to them:
//   zepo-make-sounds [DIR]   (default: assets/sounds)
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "services/SoundClips.h"

// Stops at the first failure with exit code 1; files written until then stay.
int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : "assets/sounds";
  std::error_code ec;
  // The error_code form reports failure without throwing, and a folder that already exists is no
  // error.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "zepo-make-sounds: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  int slot = 0;
  // Builds the name from prefix and clip name: effect 0 named "x" becomes "sfx0-x.wav".
  auto write = [&](const engine::ClipRef& c, const std::string& prefix) {
    const auto bytes = engine::encodeWav(*c);
    const auto path = dir / (prefix + c->name + ".wav");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Catches a failed open as well, since writing to an unopened stream leaves it failed.
    if (!out) {
      std::fprintf(stderr, "zepo-make-sounds: cannot write %s\n", path.c_str());
      return false;
    }
    std::printf("%s  %.2f s\n", path.c_str(), c->seconds());
    return true;
  };
  for (const auto& c : zepo::sound::effects())
    if (!write(c, "sfx" + std::to_string(slot++) + "-")) return 1;
  // Music is numbered from 0 again.
  slot = 0;
  for (const auto& c : zepo::sound::music())
    if (!write(c, "bg" + std::to_string(slot++) + "-")) return 1;
  return 0;
}
