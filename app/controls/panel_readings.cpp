#include "panel_readings.h"

#include <cmath>

#include "fluid_state.h"
#include "shown_fluid.h"
#include "input.h"

void RecentValues::add(float value) {
  values_[next_] = value;
  next_ = (next_ + 1) % values_.size();
  if (filled_ < values_.size()) ++filled_;
}

float RecentValues::latest() const {
  if (filled_ == 0) return 0.0f;
  return values_[(next_ + values_.size() - 1) % values_.size()];
}

void FrameRate::frame_at(double seconds) {
  if (window_start_ < 0.0) window_start_ = seconds;
  ++frames_;
  const double elapsed = seconds - window_start_;
  if (elapsed >= 0.5) {
    rate_ = frames_ / elapsed;
    frames_ = 0;
    window_start_ = seconds;
  }
}

float largest_speed() {
  // The largest square first and one root at the end: the root is monotonic and correctly
  // rounded, so this is the largest of the roots, without a root a cell (a grid of 510 has
  // 260,100 cells, and the panel asks every frame).
  double largest_square = 0.0;
  for (int j = 1; j <= fluid.N; ++j) {
    for (int i = 1; i <= fluid.N; ++i) {
      const double u = shown_fluid().u[IX(i, j)];
      const double v = shown_fluid().v[IX(i, j)];
      const double square = u * u + v * v;
      if (std::isfinite(square) && square > largest_square) largest_square = square;
    }
  }
  return static_cast<float>(std::sqrt(largest_square));
}

PointerReading read_under_pointer(int x, int y) {
  PointerReading reading;
  reading.in_window = x >= 0 && y >= 0 && x < fluid.window_width && y < fluid.window_height;
  // The mapping the mouse uses, so that the panel names the cell a click would reach.
  const PointerCell cell = cell_under_pointer(x, y);
  reading.i = cell.i;
  reading.j = cell.j;
  const int c = IX(reading.i, reading.j);
  reading.density = shown_fluid().dens[c];
  reading.u = shown_fluid().u[c];
  reading.v = shown_fluid().v[c];
  return reading;
}
