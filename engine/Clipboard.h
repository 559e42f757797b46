#pragma once
#include <memory>
#include <string>

namespace engine {

class Device;

// Where copied text goes. The device starts with an in-memory one (headless
// runs and tests read it back); the window backend installs the desktop's.
class ClipboardBackend {
 public:
  virtual ~ClipboardBackend() = default;
  // False when the text could not be handed over.
  virtual bool setText(const std::string& utf8) = 0;
  virtual std::string text() const = 0;
};

class MemoryClipboard : public ClipboardBackend {
 public:
  bool setText(const std::string& utf8) override {
    mText = utf8;
    return true;
  }
  std::string text() const override { return mText; }

 private:
  std::string mText;
};

class Clipboard {
 public:
  void setBackend(std::unique_ptr<ClipboardBackend> b) { mBackend = std::move(b); }
  ClipboardBackend& backend() {
    if (!mBackend) mBackend = std::make_unique<MemoryClipboard>();
    return *mBackend;
  }
  bool setText(const std::string& utf8) { return backend().setText(utf8); }
  std::string text() { return backend().text(); }

 private:
  std::unique_ptr<ClipboardBackend> mBackend;
};

// The device's clipboard.
Clipboard& clipboard(Device& d);

}  // namespace engine
