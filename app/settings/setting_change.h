// A setting changed while the session runs: the grid, the time step, a diffusion rate, the
// drawing or the window's overlap. A recording holds it as "<frame> set <name> <value>", so that a replay changes it
// at the same frame.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "simulation_settings.h"

enum class SettingName { Grid, Dt, Diff, Visc, Draw, Overlap };

struct SettingChange {
  SettingName name = SettingName::Grid;
  int grid = 0;                              // Grid
  float rate = 0.0f;                         // Dt, Diff, Visc
  ViewDrawing drawing = ViewDrawing::Cells;  // Draw
  bool on = false;                           // Overlap
  // The value of the named setting only, and rates bit for bit.
  bool operator==(const SettingChange& other) const;
};

std::string_view setting_word(SettingName name);

// The change named by `name` with the value `value`, refused as the command line refuses
// the option of that name: "dt: expected ..., found ...".
std::variant<SettingChange, std::string> read_setting_change(std::string_view name,
                                                             std::string_view value);

// "<name> <value>", the value in the shortest text that reads back to the same bits.
std::string setting_change_text(const SettingChange& change);
