#include "frame_placement.h"

#include <algorithm>
#include <cstdint>

namespace {

// `length` * `numerator` / `denominator`, rounded to the nearest whole pixel, at least 1.
int scaled(int length, int numerator, int denominator) {
  const std::int64_t twice = 2 * std::int64_t{length} * numerator + denominator;
  return static_cast<int>(std::max<std::int64_t>(1, twice / (2 * std::int64_t{denominator})));
}

}  // namespace

FrameSize video_size_for(FrameSize first, bool even_sides) {
  if (!even_sides) return first;
  return {first.width + first.width % 2, first.height + first.height % 2};
}

PixelRect place_frame(FrameSize frame, FrameSize first, FrameSize video) {
  if (frame == first) return {0, 0, frame.width, frame.height};
  PixelRect rect;
  // Width-bound when the frame is relatively wider than the video: W / w <= H / h.
  if (std::int64_t{video.width} * frame.height <= std::int64_t{video.height} * frame.width) {
    rect.width = video.width;
    rect.height = std::min(video.height, scaled(frame.height, video.width, frame.width));
  } else {
    rect.height = video.height;
    rect.width = std::min(video.width, scaled(frame.width, video.height, frame.height));
  }
  rect.x = (video.width - rect.width) / 2;
  rect.y = (video.height - rect.height) / 2;
  return rect;
}
