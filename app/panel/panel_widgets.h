// The control panel's window, built anew each frame with Dear ImGui between its new frame and
// its render. Reads the simulation and acts only through panel_actions.h.
#pragma once

#include "panel_readings.h"

// What the widgets show that the frame has measured.
struct PanelFrame {
  double frames_per_second = 0.0;
  const RecentValues* total_density = nullptr;
  const RecentValues* largest_speed = nullptr;
  PointerReading pointer;
};

// The panel's window rectangle in window pixels, y from the top, as last laid out.
struct PanelArea {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

PanelArea build_panel_widgets(const PanelFrame& frame);
