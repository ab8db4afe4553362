// The picture --png writes of the frame last run, drawn off screen by the views' own code.
#pragma once

#include <vector>

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // height rows of width RGB pixels, top row first
};

// Inside a session's run(). Refused with std::runtime_error where no off-screen renderer is,
// std::invalid_argument for a window beyond the picture limit or without pixels.
Picture draw_picture();
