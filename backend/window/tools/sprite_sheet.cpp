// Draws named sprites side by side on a grey sheet, for looking at the art:
//   sprite_sheet OUT.png NAME...
#include <cstdio>
#include <string>
#include <vector>

#include "backend/window/HeadlessStage.h"
#include "backend/window/SdlSession.h"
#include "engine/Device.h"
#include "engine/ui/Image.h"

// Builds a throwaway "Sheet" screen holding a grey background and one image per sprite name, loads
// it, runs a single headless frame and saves the picture to the first argument. The screen's
// builder captures the name list by reference, so the list has to outlive the load. Log lines are
// printed to stderr only after a successful shot; wrong usage exits with 2 and a failed shot with
// 1.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sprite_sheet OUT.png NAME...\n");
    return 2;
  }
  zepo::window::SdlSession sdl(false);
  engine::Device d;
  zepo::window::HeadlessStage stage(d);
  std::vector<std::string> names(argv + 2, argv + argc);
  d.screens().registerScreen("Sheet", [&](engine::Device& dev, engine::GameObject& root) {
    auto& bg = dev.create("bg", &root);
    bg.setSize({1920, 1080});
    bg.addComponent<engine::Image>("", engine::Color::rgb8(90, 90, 100));
    const int cols = names.size() <= 4 ? static_cast<int>(names.size()) : names.size() <= 12 ? 4 : 8;
    // Rounds up so a part-filled last row still counts: 5 names in 4 columns give (5 + 3) / 4 = 2
    // rows.
    const int rows = (static_cast<int>(names.size()) + cols - 1) / cols;
    const float cw = 1920.0f / static_cast<float>(cols), ch = 1080.0f / static_cast<float>(rows);
    for (size_t i = 0; i < names.size(); ++i) {
      auto& o = dev.create(names[i], &root);
      const int c = static_cast<int>(i) % cols, r = static_cast<int>(i) / cols;
      // Centre of the cell, measured from the middle of the 1920x1080 sheet: with 4 columns cw is
      // 480, so column 0 sits at -960 + 240 = -720.
      o.setLocalPosition({-960 + cw * (static_cast<float>(c) + 0.5f), 540 - ch * (static_cast<float>(r) + 0.5f)});
      o.setSize({cw * 0.9f, ch * 0.9f});
      auto& img = o.addComponent<engine::Image>(names[i]);
      img.preserveAspect = true;
    }
  });
  d.screens().load("Sheet");
  stage.frame();
  std::string err;
  if (!stage.shot(argv[1], err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  for (auto& l : d.log().lines()) std::fprintf(stderr, "%s\n", l.c_str());
  return 0;
}
