// The grid size, physics and drawing of a session, and their text forms: what the command line
// may choose, a recording may state, and the panel may change while the session runs.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "fluid_state.h"
#include "view_drawing.h"

struct SimulationSettings {
  int grid = kDefaultGridInterior;  // interior cells per side, N
  float dt = kDefaultDt;
  float diff = kDefaultDiff;
  float visc = kDefaultVisc;
  // Bit for bit: a setting that reads back to other bits is another setting.
  bool operator==(const SimulationSettings& other) const;
};

// Bit for bit: 0 and -0 differ, and a NaN equals a NaN of the same payload.
bool same_bits(float a, float b);

// Grids whose side, N + 2, is a whole number of 32-thread blocks, within these bounds.
inline constexpr int kSmallestGrid = 30;
inline constexpr int kLargestGrid = 1022;
inline constexpr int kGridStep = 32;

// N from its decimal text, or what was expected of it ("expected ..., found ...").
std::variant<int, std::string> read_grid(std::string_view word);

// A time step (greater than 0) or a diffusion rate (not negative) from its decimal text,
// rounded once to the nearest float; or what was expected of it.
enum class RateKind { TimeStep, Diffusion };
std::variant<float, std::string> read_rate(std::string_view word, RateKind kind);

// The shortest decimal text that read_rate reads back to the same bits.
std::string rate_text(float value);

// A drawing by its name (cells, layers or smooth), or what was expected of it.
std::variant<ViewDrawing, std::string> read_drawing(std::string_view word);
std::string_view drawing_name(ViewDrawing drawing);
