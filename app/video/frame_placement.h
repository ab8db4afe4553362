// Where each drawn frame goes in the video. The video keeps its first frame's size, with odd
// sides made even by one black row or column (at the bottom, at the right) where the encoder
// needs even sides; a frame of another size (a reshape) is scaled to fit, its aspect kept,
// centred on black.
#pragma once

// Pixels from the top-left corner, as a video stores them.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

struct FrameSize {
  int width = 0, height = 0;
  bool operator==(const FrameSize&) const = default;
};

// The video's size for a first frame of `first`; sides rounded up to even when `even_sides`.
FrameSize video_size_for(FrameSize first, bool even_sides);

// Where a frame of `frame` goes in a video of `video` that began with a frame of `first`: the
// first size unscaled at the top-left, any other scaled to fit and centred. At least one pixel
// a side.
PixelRect place_frame(FrameSize frame, FrameSize first, FrameSize video);
