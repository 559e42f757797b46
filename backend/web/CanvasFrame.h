#pragma once
#include <string>

#include "backend/window/Letterbox.h"

namespace engine {
class Device;
}

namespace zepo::web {

// The device's scene as a drawing list for the page's canvas (JSON text,
// read by page.js): roots in order, each object before its children; an
// image (sprite, tint, fill, mask) then its label as rich-text runs, each
// with the transform from its local units to canvas pixels.
std::string collectFrame(engine::Device& d, const window::Letterbox& box);

// `s` as a JSON string literal.
void appendJsonString(std::string& out, const std::string& s);

}  // namespace zepo::web
