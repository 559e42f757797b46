/*
 * Checks the name test by which WindowStage decides whether to give up an accelerated renderer for
 * SDL's software one.
 */
#include <gtest/gtest.h>

#include "backend/window/GpuCheck.h"

TEST(GpuCheck, SoftwareRasterisersAreToldFromGpus) {
  struct Case {
    const char* renderer;
    bool software;
  };
  // LLVM alone proves nothing: the AMD driver names it too. An empty name counts as not software.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa X11 swrast", true},
      {"Software Rasterizer", true},
      {"SwiftShader Device (LLVM 10.0.0)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (navy_flounder, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(zepo::window::isSoftwareRasteriser(c.renderer), c.software) << c.renderer;
}
