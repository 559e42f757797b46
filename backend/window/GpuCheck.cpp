/*
 * Helps to judge whether drawing with OpenGL is worthwhile: mayHaveGpu looks for device files
 * without touching OpenGL, while glRendererOf and isSoftwareRasteriser judge a renderer that
 * already exists.
 */
#include "backend/window/GpuCheck.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zepo::window {

bool isSoftwareRasteriser(const std::string& glRenderer) {
  std::string s = glRenderer;
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* w : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe", "swiftshader"})
    if (s.find(w) != std::string::npos) return true;
  return false;
}

bool mayHaveGpu() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Matches names such as renderD128 but not card0. A missing directory sets `ec`, which ends the
  // loop and leads to the NVIDIA check.
  for (fs::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  return fs::exists("/dev/nvidia0", ec) || fs::exists("/dev/nvidiactl", ec);
}

std::string glRendererOf(SDL_Renderer* r) {
  SDL_RendererInfo info;
  // The first six letters also match SDL's "opengles" and "opengles2".
  if (!r || SDL_GetRendererInfo(r, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0) return {};
  // glGetString answers only for a current context.
  if (!SDL_GL_GetCurrentContext()) return {};
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* s = getString ? getString(kGlRenderer) : nullptr;
  return s ? reinterpret_cast<const char*>(s) : "";
}

}  // namespace zepo::window
