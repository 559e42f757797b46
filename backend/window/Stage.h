#pragma once
#include <string>

namespace engine {
class Device;
}

namespace zepo::window {

// Where the app's frames run: headless (simulated time, as fast as the CPU
// goes) or in a window (real time). The script driver and the app's main
// loop talk to this.
class Stage {
 public:
  virtual ~Stage() = default;
  virtual engine::Device& device() = 0;
  // Runs frames for `seconds`; false once the app has asked to quit.
  virtual bool run(double seconds) = 0;
  // Runs one frame.
  virtual bool frame() = 0;
  // Runs until the app quits (or `maxSeconds` pass, when positive).
  virtual void runUntilQuit(double maxSeconds) = 0;
  // Draws the current frame and writes it as PNG.
  virtual bool shot(const std::string& path, std::string& err) = 0;
  virtual bool headless() const = 0;
};

}  // namespace zepo::window
