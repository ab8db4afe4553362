// What the program tells a user while it runs: the hint at faster drawing under a software
// renderer, and the progress line of a long headless run.
#include <gtest/gtest.h>

#include <string>

#include "headless_progress.h"
#include "view_drawing.h"

namespace {

// Each renderer name is checked both ways. With cell-by-cell drawing the hint is expected exactly
// when the name marks a software renderer, matched in any case ("llvmpipe" and "LLVMPIPE" both
// count). An empty name counts as hardware.
TEST(SoftwareRendererHint, OnlySoftwareRenderersDrawingCellByCellAreToldOfLayers) {
  const struct {
    const char* renderer;
    bool software;
  } renderers[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI swrast", true},
      {"Software Rasterizer", true},
      {"LLVMPIPE", true},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
      {"", false},
  };
  for (const auto& [renderer, software] : renderers) {
    SCOPED_TRACE(renderer);
    EXPECT_EQ(layers_would_draw_faster(renderer, ViewDrawing::Cells), software);
    // Layers are already the faster drawing, so no renderer, software or not, gets the hint with
    // them.
    EXPECT_FALSE(layers_would_draw_faster(renderer, ViewDrawing::Layers));
  }
}

// Time left rounds up to whole seconds. 393 frames at 3.5 frames/s take 112.3 s, shown as 1 min 53
// s, and 1 frame at 100 frames/s is shown as 1 s. Past an hour only hours and minutes show: 99900
// frames at 10 frames/s take 9990 s, shown as 2 h 46 min. With nothing done there is no rate, even
// after 0.3 s.
TEST(HeadlessProgress, TheLineGivesFramesDoneRateAndTimeLeft) {
  const struct {
    std::int64_t done, total;
    double seconds;
    const char* line;
  } cases[] = {
      {0, 5000, 0.0, "frame 0 of 5000"},
      {0, 5000, 0.3, "frame 0 of 5000"},
      {1200, 5000, 12.0, "frame 1200 of 5000, 100 frames/s, 38 s left"},
      {7, 400, 2.0, "frame 7 of 400, 3.5 frames/s, 1 min 53 s left"},
      {100, 100000, 10.0, "frame 100 of 100000, 10 frames/s, 2 h 46 min left"},
      {399, 400, 4.0, "frame 399 of 400, 100 frames/s, 1 s left"},
      {400, 400, 4.0, "frame 400 of 400, 100 frames/s, 0 s left"},
  };
  for (const auto& [done, total, seconds, line] : cases) {
    EXPECT_EQ(progress_text(done, total, seconds), std::string("velmar_stable_fluids: ") + line);
  }
  // A fourth argument appends the frames in the video. It appears even at zero, where the rate and
  // the time left are still left out.
  EXPECT_EQ(progress_text(1200, 5000, 12.0, 1197),
            "velmar_stable_fluids: frame 1200 of 5000, 100 frames/s, 38 s left, 1197 in the video");
  EXPECT_EQ(progress_text(0, 5000, 0.0, 0), "velmar_stable_fluids: frame 0 of 5000, 0 in the video");
}

}  // namespace
