/*
 * Puts settings into the shared fluid state and into the view and step modules. It also derives
 * window sides from the grid, at 4 pixels a cell counting the two border cells.
 */
#include "settings_application.h"

#include <algorithm>

#include "frame_overlap.h"
#include "step_settings.h"

void apply_settings(const SimulationSettings& settings) {
  // set_grid runs only when the size differs from fluid.N.
  if (settings.grid != fluid.N) set_grid(fluid, settings.grid);
  fluid.dt = settings.dt;
  fluid.diff = settings.diff;
  fluid.visc = settings.visc;
  fluid.window_width = fluid.window_height = starting_window_side(settings.grid);
}

void choose_step_workers(unsigned asked) {
  if (asked != 0) {
    setStepWorkers(asked);
  } else {
    useDefaultStepWorkers();
  }
}

void apply_setting_change(const SettingChange& change) {
  switch (change.name) {
    case SettingName::Grid:
      set_grid(fluid, change.grid);
      return;
    case SettingName::Dt:
      fluid.dt = change.rate;
      return;
    case SettingName::Diff:
      fluid.diff = change.rate;
      return;
    case SettingName::Visc:
      fluid.visc = change.rate;
      return;
    case SettingName::Draw:
      set_view_drawing(change.drawing);
      return;
    case SettingName::Overlap:
      set_frame_overlap(change.on);
      return;
  }
}

int starting_window_side(int n) { return (n + 2) * 4; }

int window_side_for_screen(int n, int screen_width, int screen_height) {
  const int side = starting_window_side(n);
  const int room = std::max(std::min(screen_width, screen_height),
                            starting_window_side(kDefaultGridInterior));
  if (side <= room) return side;
  // When the grid is too large for the room, this takes the most whole pixels a cell that fit, at
  // least 1. For example, N 1022 with a room of 768 gives 768 / 1024 = 0, raised to 1, so the side
  // is 1024.
  return std::max(1, room / (n + 2)) * (n + 2);
}
