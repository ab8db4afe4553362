/*
 * For one draw command at a time, keeps a bitmap of one bit per window pixel, marking the pixels
 * that triangles sent to the second pass may touch, together with the span of rows that hold any
 * set bit. goes_first tests each triangle's pixel box against that bitmap: a solid fill that meets
 * none of it goes first, and every other triangle is added to it. start_command must come before
 * each command's triangles; it clears only the marked rows, or reallocates when the window size
 * changes.
 */
#include "solid_first_pass.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kWordBits = 64;

// The bits of word `w` that lie in [left, right).
std::uint64_t bits_in_word(int w, int left, int right) {
  // Example: for w = 1, left = 70 and right = 130, from = 6 and to = 64, so bits 6 to 63 (pixels
  // 70 to 127) are set. A width of 64 is special-cased because shifting by 64 is undefined.
  const int from = std::max(left - w * kWordBits, 0);
  const int to = std::min(right - w * kWordBits, kWordBits);
  const std::uint64_t below_to = to == kWordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
  return below_to & ~((std::uint64_t{1} << from) - 1);
}

// A whole number of pixels held within [0, limit].
int pixel_within(float whole, int limit) {
  return static_cast<int>(std::clamp(whole, 0.0f, static_cast<float>(limit)));
}

}  // namespace

void SolidFirstPass::start_command(int width, int height) {
  // A negative size counts as zero, which leaves an empty bitmap.
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    words_per_row_ = (width + kWordBits - 1) / kWordBits;
    covered_.assign(static_cast<std::size_t>(words_per_row_) * height, 0);
  } else if (covered_top_ < covered_bottom_) {
    // Only rows within the covered span can hold bits, so only they need zeroing.
    std::fill(covered_.begin() + static_cast<std::ptrdiff_t>(covered_top_) * words_per_row_,
              covered_.begin() + static_cast<std::ptrdiff_t>(covered_bottom_) * words_per_row_, 0);
  }
  covered_top_ = covered_bottom_ = 0;
}

// A pixel is drawn when its centre is inside, so a triangle's pixels lie within the bounds
// widened to whole pixels. Bounds with a NaN may cover any pixel.
SolidFirstPass::PixelBox SolidFirstPass::pixels_under(const TriangleBounds& bounds) const {
  if (std::isnan(bounds.left) || std::isnan(bounds.top) || std::isnan(bounds.right) ||
      std::isnan(bounds.bottom)) {
    // A NaN would pass through std::clamp and make the cast undefined, so the whole window is
    // assumed.
    return {0, 0, width_, height_};
  }
  return {pixel_within(std::floor(bounds.left), width_),
          pixel_within(std::floor(bounds.top), height_),
          pixel_within(std::ceil(bounds.right), width_),
          pixel_within(std::ceil(bounds.bottom), height_)};
}

bool SolidFirstPass::covered(const PixelBox& box) const {
  // Rows outside the covered span hold no bits and are skipped.
  const int top = std::max(box.top, covered_top_);
  const int bottom = std::min(box.bottom, covered_bottom_);
  for (int y = top; y < bottom; ++y) {
    const std::uint64_t* row = &covered_[static_cast<std::size_t>(y) * words_per_row_];
    for (int w = box.left / kWordBits; w * kWordBits < box.right; ++w) {
      if ((row[w] & bits_in_word(w, box.left, box.right)) != 0) return true;
    }
  }
  return false;
}

void SolidFirstPass::cover(const PixelBox& box) {
  if (box.left >= box.right || box.top >= box.bottom) return;
  for (int y = box.top; y < box.bottom; ++y) {
    std::uint64_t* row = &covered_[static_cast<std::size_t>(y) * words_per_row_];
    for (int w = box.left / kWordBits; w * kWordBits < box.right; ++w) {
      row[w] |= bits_in_word(w, box.left, box.right);
    }
  }
  // An empty span is replaced outright, so that its 0 does not widen the new span up to row 0.
  if (covered_top_ == covered_bottom_) {
    covered_top_ = box.top;
    covered_bottom_ = box.bottom;
  } else {
    covered_top_ = std::min(covered_top_, box.top);
    covered_bottom_ = std::max(covered_bottom_, box.bottom);
  }
}

bool SolidFirstPass::goes_first(const TriangleBounds& bounds, bool solid) {
  const PixelBox box = pixels_under(bounds);
  // A solid fill that goes first covers nothing: it is drawn before every second-pass triangle
  // anyway. A blocked one is drawn in the second pass, so it covers its box, and any later fill
  // overlapping it also stays in order.
  if (solid && !covered(box)) return true;
  cover(box);
  return false;
}
