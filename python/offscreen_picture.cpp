#include "offscreen_picture.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "captured_messages.h"
#include "cell_list.h"
#include "fluid_state.h"
#include "frame_export.h"
#include "frame_geometry.h"
#include "offscreen_context.h"
#include "picture_export.h"
#include "view_drawing.h"

namespace {

bool context_open = false;

// The context is current on the calling thread until the picture is read back: scripts call
// from any thread, and a context is current on one at a time.
struct CurrentContext {
  CurrentContext(int width, int height) {
    // The smallest surface first: the size is checked against the renderer only once a
    // context is current, and a surface beyond the limit is never made.
    if (!context_open) {
      CapturedMessages messages;
      if (!open_offscreen_context(1, 1, messages.stream())) {
        release_offscreen_context();
        throw std::runtime_error(messages.text());
      }
      context_open = true;
      build_cell_list();
    } else if (!resize_offscreen_surface(1, 1)) {
      throw std::runtime_error("the off-screen context cannot be made current");
    }
    if (!picture_size_allowed(width, height) || !resize_offscreen_surface(width, height)) {
      release_offscreen_context();
      throw std::invalid_argument("cannot draw a " + std::to_string(width) + " x " +
                                  std::to_string(height) + " picture off screen");
    }
  }
  ~CurrentContext() { release_offscreen_context(); }
};

}  // namespace

Picture draw_picture() {
  Picture picture{fluid.window_width, fluid.window_height, {}};
  if (picture.width <= 0 || picture.height <= 0) {
    throw std::invalid_argument("the window is " + std::to_string(picture.width) + " x " +
                                std::to_string(picture.height) + " pixels: no picture");
  }
  const CurrentContext context(picture.width, picture.height);
  // What a reshape sets up, as the headless program does before drawing.
  set_up_frame_geometry(picture.width, picture.height);
  draw_frame();
  std::vector<unsigned char> bottom_first;
  if (!read_drawn_frame(bottom_first)) {
    throw std::invalid_argument("the picture could not be read back");
  }
  const std::size_t row = static_cast<std::size_t>(picture.width) * 3;
  picture.rgb.resize(bottom_first.size());
  for (int r = 0; r < picture.height; ++r) {
    std::copy_n(bottom_first.begin() + static_cast<std::ptrdiff_t>(row * r), row,
                picture.rgb.begin() + static_cast<std::ptrdiff_t>(row * (picture.height - 1 - r)));
  }
  return picture;
}
