// What the control panel shows of the simulation, measured without a window: the frame rate,
// recent values for the plots, and the cell under the pointer.
#pragma once

#include <cstddef>
#include <vector>

// The latest values up to a capacity, for a plot: oldest first from offset().
class RecentValues {
 public:
  explicit RecentValues(std::size_t capacity) : values_(capacity) {}
  void add(float value);
  const float* data() const { return values_.data(); }
  int count() const { return static_cast<int>(filled_); }
  // Where the oldest value is when the ring is full.
  int offset() const { return filled_ < values_.size() ? 0 : static_cast<int>(next_); }
  float latest() const;

 private:
  std::vector<float> values_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
};

// Frames a second over the last half second or so.
class FrameRate {
 public:
  void frame_at(double seconds);
  double per_second() const { return rate_; }

 private:
  double window_start_ = -1.0;
  int frames_ = 0;
  double rate_ = 0.0;
};

// The largest speed of an interior cell, |(u, v)| in cells a unit of time; cells that are not
// finite are passed over.
float largest_speed();

// The cell a click at window pixel (x, y), y from the top, would act on, and what it holds.
struct PointerReading {
  bool in_window = false;
  int i = 0, j = 0;
  float density = 0.0f, u = 0.0f, v = 0.0f;
};
PointerReading read_under_pointer(int x, int y);
