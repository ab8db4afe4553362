// Which of a draw command's solid fills may be drawn in a first pass without blending, ahead of
// the command's other triangles: those that cover no pixel a triangle left for the second pass
// covers before them. Any two triangles that share a pixel are then drawn in their order.
#pragma once

#include <cstdint>
#include <vector>

// A triangle's bounds in window pixels (x right, y down), as its vertices give them.
struct TriangleBounds {
  float left, top, right, bottom;
};

class SolidFirstPass {
 public:
  // Before each command's triangles: none drawn yet, in a window of width x height pixels.
  void start_command(int width, int height);
  // For each triangle in drawing order: true when it goes in the first pass (only a solid fill
  // may); otherwise it is drawn in the second pass, in order, and the pixels it may cover are
  // kept from the first.
  bool goes_first(const TriangleBounds& bounds, bool solid);

 private:
  struct PixelBox {
    int left, top, right, bottom;  // right and bottom excluded
  };
  PixelBox pixels_under(const TriangleBounds& bounds) const;
  bool covered(const PixelBox& box) const;
  void cover(const PixelBox& box);

  int width_ = 0, height_ = 0, words_per_row_ = 0;
  std::vector<std::uint64_t> covered_;  // a bit a pixel, row after row
  int covered_top_ = 0, covered_bottom_ = 0;  // the rows with any bit set
};
