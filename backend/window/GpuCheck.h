#pragma once
#include <string>

struct SDL_Renderer;

namespace zepo::window {

// True for an OpenGL renderer string of a rasteriser that runs on the CPU
// (Mesa's llvmpipe, softpipe and swrast, and the like): drawing through it
// costs more than SDL's own software renderer.
bool isSoftwareRasteriser(const std::string& glRenderer);

// Whether this machine may have a GPU at all: a DRM render node or an
// NVIDIA device. Without one, OpenGL can only draw on the CPU, and asking
// for it alone costs start-up time and memory.
bool mayHaveGpu();

// The OpenGL renderer string behind an SDL renderer that draws with
// OpenGL (its context is current), else empty.
std::string glRendererOf(SDL_Renderer* r);

}  // namespace zepo::window
